// Stamping: fresh line IDs for the dialogues and options that have none.
#include "quillow/locale_generator/stamping.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "quillow/lexer/lexer.hpp"
#include "quillow/lexer/line_id.hpp"
#include "quillow/locale_generator/files.hpp"
#include "quillow/locale_generator/walk.hpp"
#include "quillow/quillow.hpp"

namespace quillow_locale_generator {

using quillow::temp_assert;

namespace {

// Streams the stamped script to `sink` in bounded batches: the script's bytes in order, with " #"
// and a fresh ID inserted at every site that has no line ID (and a blank after it when a letter
// or digit follows), counting up from `next_id`, and a newline at the end when the script does
// not end in one. Sites are handed over in walk order, which is source order.
struct Stamper {
    static constexpr std::size_t batch_stamps = 256;

    std::string_view code;
    uint64_t next_id = 1;
    Piece_Sink sink;
    std::string_view error{};  // why stamping stopped; nothing more is stamped after an error
    std::size_t copied = 0;    // the script's bytes handed on so far
    std::size_t pieces_used = 0;
    std::size_t stamps_used = 0;
    std::array<std::string_view, 2 * batch_stamps + 2> pieces{};
    std::array<std::array<char, quillow::line_id_max_digits + 3>, batch_stamps> stamps{};
};

constexpr std::string_view ids_exhausted =
    "Line IDs are exhausted: a new ID would need more than eight digits.";
// Sites come from the parser's tokens, in source order, so neither can come from a script: they
// guard the stamper's own contract.
constexpr std::string_view site_outside = "ID site lies outside the script.";
constexpr std::string_view site_out_of_order = "ID site lies before the previous one.";

constexpr const char* script_path = "locale.sorn";

bool is_ascii_letter_or_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void stamper_flush(Stamper* stamper) {
    if (stamper->pieces_used == 0) return;
    stamper->sink.write(stamper->sink.context, std::span<const std::string_view>(
                                                   stamper->pieces.data(), stamper->pieces_used));
    stamper->pieces_used = 0;
    stamper->stamps_used = 0;
}

void write_to_replacement(void* context, std::span<const std::string_view> pieces) {
    replacement_write(static_cast<Replacement*>(context), pieces);
}

void stamper_site(Stamper* stamper, Id_Site site) {
    if (site.has_line_id || !stamper->error.empty()) return;
    if (site.offset < 0 || site.offset > static_cast<int64_t>(stamper->code.size())) {
        stamper->error = site_outside;
        return;
    }
    // A site behind the last one would need the bytes already handed on.
    if (site.offset < static_cast<int64_t>(stamper->copied)) {
        stamper->error = site_out_of_order;
        return;
    }
    // Longer IDs could not be read back, and would not fit a stamp's room.
    if (stamper->next_id >= quillow::line_id_limit) {
        stamper->error = ids_exhausted;
        return;
    }
    if (stamper->stamps_used == Stamper::batch_stamps) stamper_flush(stamper);

    auto offset = static_cast<std::size_t>(site.offset);
    stamper->pieces[stamper->pieces_used++] =
        stamper->code.substr(stamper->copied, offset - stamper->copied);
    stamper->copied = offset;

    auto& stamp = stamper->stamps[stamper->stamps_used++];
    std::size_t length = 0;
    stamp[length++] = ' ';
    stamp[length++] = '#';
    for (char digit : quillow::decimal_to_base62(stamper->next_id++))
        stamp[length++] = digit;
    // `"Yes"exit` must not become the ID "1exit".
    if (offset < stamper->code.size() && is_ascii_letter_or_digit(stamper->code[offset]))
        stamp[length++] = ' ';
    stamper->pieces[stamper->pieces_used++] = std::string_view(stamp.data(), length);
}

// Hands on the rest of the script.
void stamper_finish(Stamper* stamper) {
    std::string_view code = stamper->code;
    stamper->pieces[stamper->pieces_used++] = code.substr(stamper->copied);
    stamper->copied = code.size();
    // What came before the rest decides when the rest is empty: the script or the last stamp.
    bool ends_in_newline = !code.empty() && code.back() == '\n';
    for (std::size_t i = stamper->pieces_used; i-- > 0;) {
        if (stamper->pieces[i].empty()) continue;
        ends_in_newline = stamper->pieces[i].back() == '\n';
        break;
    }
    if (!ends_in_newline) stamper->pieces[stamper->pieces_used++] = "\n";
    stamper_flush(stamper);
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

uint64_t get_next_line_id(const quillow::Lexer* lexer) {
    return lexer->highest_line_id + 1;
}

std::pmr::string stamp_script(std::string_view code, std::span<const Id_Site> sites,
                              uint64_t next_id, std::pmr::memory_resource* allocator) {
    std::pmr::string text(allocator);
    Stamper stamper{.code = code, .next_id = next_id, .sink = string_sink(&text)};
    for (Id_Site site : sites)
        stamper_site(&stamper, site);
    temp_assert(stamper.error.empty(), stamper.error);
    stamper_finish(&stamper);
    return text;
}

// Opening the script for writing comes first: a script that cannot be written is refused before
// anything is collected. The stamped script goes to a replacement as the walk goes, and takes the
// script's place only when whole, so that a failed write never leaves the script half written.
void stamp_line_ids(const quillow::Parser* parser) {
    int fd = ::open(script_path, O_WRONLY | O_CLOEXEC);
    temp_assert(fd >= 0, "f_error == nil");
    ::close(fd);

    Replacement file;
    replacement_open(&file, script_path, 0644);
    Stamper stamper{.code = parser->lexer->source_code.code,
                    .next_id = get_next_line_id(parser->lexer),
                    .sink = {write_to_replacement, &file}};
    bool any_site = false;
    walk_dialogues(parser->statements, [&](const auto& node) {
        any_site = true;
        stamper_site(&stamper, {node.id_site, node.has_line_id});
    });
    if (!any_site) return;
    if (!stamper.error.empty()) replacement_discard(&file);
    temp_assert(stamper.error.empty(), stamper.error);
    stamper_finish(&stamper);
    temp_assert(replacement_commit(&file), "Couldn't write the stamped script.");
}

}  // namespace quillow_locale_generator
