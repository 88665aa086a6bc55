// Stamping: fresh line IDs for the dialogues and options that have none.
#include "quillow/locale_generator/stamping.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <variant>

#include "quillow/lexer/lexer.hpp"
#include "quillow/lexer/line_id.hpp"
#include "quillow/locale_generator/files.hpp"
#include "quillow/locale_generator/locale_generator.hpp"
#include "quillow/locale_generator/walk.hpp"
#include "quillow/quillow.hpp"

namespace quillow_locale_generator {

using quillow::temp_assert;

namespace {

constexpr std::string_view ids_exhausted =
    "Line IDs are exhausted: a new ID would need more than eight digits.";

constexpr const char* script_path = "locale.sorn";

bool is_ascii_letter_or_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

Id_Sites collect_id_sites(std::span<const quillow::AST_Node_Declaration> declarations,
                          std::pmr::memory_resource* allocator) {
    Id_Sites sites(allocator);
    walk_dialogues(declarations, [&](const auto& node) {
        sites.push_back({node.id_site, node.has_line_id});
    });
    return sites;
}

uint64_t get_next_line_id(std::span<const quillow::Token> tokens) {
    uint64_t highest = 0;
    for (const quillow::Token& token : tokens) {
        if (token.kind != quillow::Token_Kind::Line_ID) continue;
        const auto* text = std::get_if<std::string_view>(&token.value);
        if (text == nullptr) continue;
        auto [id, ok] = quillow::base62_to_decimal(*text);
        if (ok) highest = std::max(highest, id);
    }
    return highest + 1;
}

Stamped_Script stamp_script_pieces(std::string_view code, std::span<const Id_Site> sites,
                                   uint64_t next_id, std::pmr::memory_resource* allocator) {
    struct Stamp {
        std::size_t offset;
        uint64_t id;
    };
    std::pmr::vector<Stamp> stamps(allocator);
    for (Id_Site site : sites) {
        if (site.has_line_id) continue;
        temp_assert(site.offset >= 0 && static_cast<std::size_t>(site.offset) <= code.size(),
                    "ID site lies outside the script.");
        // Longer IDs could not be read back, and would not fit the room reserved below.
        temp_assert(next_id < quillow::line_id_limit, ids_exhausted);
        stamps.push_back({static_cast<std::size_t>(site.offset), next_id++});
    }
    // Sites come in source order; should two ever be out of order, each ID still lands at its
    // own site.
    auto by_offset = [](const Stamp& a, const Stamp& b) { return a.offset < b.offset; };
    if (!std::is_sorted(stamps.begin(), stamps.end(), by_offset))
        std::stable_sort(stamps.begin(), stamps.end(), by_offset);

    Stamped_Script stamped{std::pmr::vector<std::string_view>(allocator),
                           std::pmr::vector<char>(allocator)};
    // Reserved whole, so that the views into `inserted` stay where they point.
    constexpr std::size_t longest_insertion = quillow::line_id_max_digits + 3;  // " #" ID " "
    stamped.inserted.reserve(stamps.size() * longest_insertion);
    stamped.pieces.reserve(2 * stamps.size() + 2);
    std::size_t copied = 0;
    for (const Stamp& stamp : stamps) {
        stamped.pieces.push_back(code.substr(copied, stamp.offset - copied));
        copied = stamp.offset;
        std::size_t start = stamped.inserted.size();
        stamped.inserted.push_back(' ');
        stamped.inserted.push_back('#');
        for (char digit : quillow::decimal_to_base62(stamp.id))
            stamped.inserted.push_back(digit);
        // `"Yes"exit` must not become the ID "1exit".
        if (copied < code.size() && is_ascii_letter_or_digit(code[copied]))
            stamped.inserted.push_back(' ');
        stamped.pieces.push_back(
            std::string_view(stamped.inserted.data() + start, stamped.inserted.size() - start));
    }
    stamped.pieces.push_back(code.substr(copied));
    auto last = std::find_if(stamped.pieces.rbegin(), stamped.pieces.rend(),
                             [](std::string_view piece) { return !piece.empty(); });
    if (last == stamped.pieces.rend() || last->back() != '\n') stamped.pieces.push_back("\n");
    return stamped;
}

std::pmr::string stamp_script(std::string_view code, std::span<const Id_Site> sites,
                              uint64_t next_id, std::pmr::memory_resource* allocator) {
    Stamped_Script stamped = stamp_script_pieces(code, sites, next_id, allocator);
    std::pmr::string text(allocator);
    std::size_t size = 0;
    for (std::string_view piece : stamped.pieces)
        size += piece.size();
    text.reserve(size);
    for (std::string_view piece : stamped.pieces)
        text.append(piece);
    return text;
}

// Opening the script for writing comes first: a script that cannot be written is refused before
// anything is collected.
void stamp_line_ids(const quillow::Parser* parser) {
    int fd = ::open(script_path, O_WRONLY | O_CLOEXEC);
    temp_assert(fd >= 0, "f_error == nil");
    ::close(fd);

    Id_Sites sites = collect_id_sites(parser->statements, process.heap);
    if (sites.empty()) return;

    uint64_t next_id = get_next_line_id(parser->lexer->tokens);
    auto due = static_cast<uint64_t>(
        std::count_if(sites.begin(), sites.end(), [](Id_Site site) { return !site.has_line_id; }));
    temp_assert(due == 0 || next_id + due <= quillow::line_id_limit, ids_exhausted);

    std::string_view code = parser->lexer->source_code.code;
    bool written = false;
    try {
        Stamped_Script stamped = stamp_script_pieces(code, sites, next_id, process.scratch);
        written = replace_file_contents(script_path, stamped.pieces);
    } catch (const std::bad_alloc&) {
        // No memory for the pieces or the temporary file's path: nothing was written.
    }
    temp_assert(written, "Couldn't write the stamped script.");
}

}  // namespace quillow_locale_generator
