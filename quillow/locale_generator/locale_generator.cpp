#include "quillow/locale_generator/locale_generator.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <variant>

#include "quillow/lexer/lexer.hpp"
#include "quillow/lexer/line_id.hpp"
#include "quillow/lexer/report.hpp"
#include "quillow/parser/parser.hpp"
#include "quillow/quillow.hpp"

namespace quillow_locale_generator {

using quillow::AST_Node_Assignment_Sorn;
using quillow::AST_Node_Declaration;
using quillow::AST_Node_Statement_If;
using quillow::AST_Node_Statement_If_Then;
using quillow::AST_Node_Statement_Sorn_Dialogue;
using quillow::AST_Node_Statement_Sorn_Dialogue_Option;
using quillow::Statement_Sorn;
using quillow::temp_assert;
using quillow::write_out;

Process process;

namespace {

constexpr std::string_view ids_exhausted =
    "Line IDs are exhausted: a new ID would need more than eight digits.";

constexpr const char* script_directory = "../tests/manual/locale/";
constexpr const char* script_path = "locale.sorn";

struct Outcome_Name {
    int error;
    std::string_view name;
};

// The failures printed by a name of their own; every other one prints its errno name.
constexpr Outcome_Name outcome_names[] = {
    {EPERM, "Permission_Denied"}, {EACCES, "Permission_Denied"},
    {ENOENT, "Not_Exist"},        {EEXIST, "Exist"},
    {ETIMEDOUT, "Timeout"},       {EPIPE, "Broken_Pipe"},
    {EBADF, "Invalid_File"},      {ENOMEM, "Out_Of_Memory"},
    {ENOSYS, "Unsupported"},
};

// A number that has no symbolic name is printed as the number.
void write_outcome(std::error_code error) {
    std::string_view name = outcome_name(error);
    if (name.empty()) {
        quillow::write_out_int(error.value());
    } else {
        write_out(name);
    }
}

// Writes the pieces in order, as many at a time as one system call takes.
bool write_all(int fd, std::span<const std::string_view> pieces) {
    std::array<iovec, 1024> batch;
    std::size_t next = 0;     // the first piece not yet written whole
    std::size_t written = 0;  // bytes of it already written
    while (next < pieces.size()) {
        std::size_t count = 0;
        std::size_t bytes = 0;
        for (std::size_t i = next; i < pieces.size() && count < batch.size(); ++i) {
            std::string_view piece = pieces[i].substr(i == next ? written : 0);
            batch[count++] = {const_cast<char*>(piece.data()), piece.size()};
            bytes += piece.size();
        }
        ssize_t result = bytes == 0 ? 0 : ::writev(fd, batch.data(), static_cast<int>(count));
        if (result < 0 && errno == EINTR) continue;
        if (result < 0 || (result == 0 && bytes > 0)) return false;
        auto left = static_cast<std::size_t>(result);
        while (next < pieces.size() && left >= pieces[next].size() - written) {
            left -= pieces[next].size() - written;
            written = 0;
            ++next;
        }
        written += left;
    }
    return true;
}

bool write_all(int fd, std::string_view text) {
    return write_all(fd, std::span<const std::string_view>(&text, 1));
}

// Only a regular file is read: a pipe or a device could block the run or never end. A file too
// large for memory is a failed read.
bool read_whole_file(const char* path, std::pmr::string* text) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    std::size_t size = 0;
    try {
        if (ok) text->resize(static_cast<std::size_t>(info.st_size) + 1);
        while (ok) {
            if (size == text->size()) text->resize(text->size() * 2);
            ssize_t got = ::read(fd, text->data() + size, text->size() - size);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) ok = false;
            if (got <= 0) break;
            size += static_cast<std::size_t>(got);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    } catch (const std::length_error&) {
        ok = false;
    }
    ::close(fd);
    text->resize(ok ? size : 0);
    return ok;
}

// Joins the parts into a new text of the scratch allocator; false when memory ran out.
std::pair<std::pmr::string, bool> concatenate(std::initializer_list<std::string_view> parts) {
    std::pmr::string text(process.scratch);
    try {
        for (std::string_view part : parts)
            text.append(part);
    } catch (const std::bad_alloc&) {
        return {std::pmr::string(process.scratch), false};
    }
    return {std::move(text), true};
}

bool is_ascii_letter_or_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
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

void export_locale(const quillow::Parser* parser, std::string_view name) {
    Locale_Table table = collect_locale_table(parser->statements, process.heap);
    auto [json, json_ok] = locale_json(table, process.scratch);
    write_out(json);
    write_out('\n');
    quillow::flush_output();
    temp_assert(json_ok, "id_error == nil");

    auto [file_name, file_name_ok] = concatenate({name, ".sorn_locale"});
    write_out("Saving to ");
    write_out(file_name);
    write_out('\n');
    quillow::flush_output();
    temp_assert(file_name_ok, "ff_error == nil");
    // The name becomes part of a path: with a "/" it could reach outside "locales".
    temp_assert(name.find('/') == std::string_view::npos, "Locale name must not contain '/'.");

    auto [save_path, save_path_ok] = concatenate({"locales/", file_name});
    temp_assert(save_path_ok, "sp_error == nil");

    // Not blocking: a pipe in the file's place that nobody reads fails the save.
    int fd = ::open(save_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
    bool saved = fd >= 0 && write_all(fd, json);
    if (fd >= 0 && ::close(fd) != 0) saved = false;
    temp_assert(saved, "os.write_entire_file_from_bytes(save_path, id_data) == nil");
}

// The ranges of well-formed UTF-8: by its lead byte, the sequence's length and the range of its
// second byte (the later ones are 0x80 to 0xBF). The narrowed ranges exclude overlong forms,
// surrogates and code points above U+10FFFF.
struct Utf8_Lead {
    int length;
    uint8_t low;
    uint8_t high;
};

Utf8_Lead utf8_lead(uint8_t byte) {
    if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
    if (byte == 0xE0) return {3, 0xA0, 0xBF};
    if (byte == 0xED) return {3, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
    if (byte == 0xF0) return {4, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
    if (byte == 0xF4) return {4, 0x80, 0x8F};
    return {1, 0, 0};
}

struct Decoded {
    uint32_t code_point;
    std::size_t length;
};

// A byte that starts no well-formed sequence is read alone, as the Latin-1 code point of its
// value, so that every text has a JSON form.
Decoded decode_utf8(std::string_view text) {
    auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
    Utf8_Lead lead = utf8_lead(byte(0));
    if (lead.length == 1 || text.size() < static_cast<std::size_t>(lead.length)) {
        return {byte(0), 1};
    }
    if (byte(1) < lead.low || byte(1) > lead.high) return {byte(0), 1};
    uint32_t code_point = byte(0) & (0x7F >> lead.length);
    for (int i = 1; i < lead.length; ++i) {
        uint8_t next = byte(static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) return {byte(0), 1};
        code_point = (code_point << 6) | (next & 0x3F);
    }
    return {code_point, static_cast<std::size_t>(lead.length)};
}

// A backslash, "u" and four lowercase hexadecimal digits.
void append_u_escape(std::pmr::string* out, uint32_t unit) {
    constexpr std::string_view hex = "0123456789abcdef";
    out->append("\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
        out->push_back(hex[(unit >> shift) & 0xF]);
}

struct Short_Escape {
    uint32_t code_point;
    std::string_view text;
};

// The characters that JSON writes as a backslash and one more character.
constexpr Short_Escape short_escapes[] = {
    {'"', "\\\""}, {'\\', "\\\\"}, {0x08, "\\b"}, {0x09, "\\t"},
    {0x0A, "\\n"}, {0x0C, "\\f"},  {0x0D, "\\r"},
};

// One code point by the escaping table of the locale file.
void append_code_point(std::pmr::string* out, uint32_t c) {
    for (const Short_Escape& escape : short_escapes) {
        if (escape.code_point == c) {
            out->append(escape.text);
            return;
        }
    }
    if (c >= 0x20 && c <= 0x7E) {
        out->push_back(static_cast<char>(c));
    } else if (c >= 0xA1 && c <= 0xFF && c != 0xAD) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= 0xFFFF) {
        append_u_escape(out, c);
    } else {
        append_u_escape(out, 0xD800 + ((c - 0x10000) >> 10));
        append_u_escape(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

// The bytes that stand for themselves in a JSON string; they are copied in runs, and everything
// else goes through the escaping rules. A table, since the test runs for every byte of every text.
constexpr std::array<bool, 256> plain_json_bytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c <= 0x7E; ++c)
        plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return plain;
}();

void add_ids_to_map_sorn_statement(const Statement_Sorn* statement, Locale_Table* table) {
    const auto& node = statement->statement;
    if (const auto* dialogue = std::get_if<AST_Node_Statement_Sorn_Dialogue>(&node)) {
        add_ids_to_map_dialogue(dialogue, table);
    } else if (const auto* block = std::get_if<AST_Node_Statement_If>(&node)) {
        for (const Statement_Sorn& inner : block->statements)
            add_ids_to_map_sorn_statement(&inner, table);
    } else if (const auto* if_then = std::get_if<AST_Node_Statement_If_Then>(&node)) {
        if (if_then->statement != nullptr) add_ids_to_map_sorn_statement(if_then->statement, table);
    }
}

}  // namespace

std::string_view outcome_name(std::error_code error) {
    if (!error) return "nil";
    for (const Outcome_Name& entry : outcome_names)
        if (entry.error == error.value()) return entry.name;
    const char* name = strerrorname_np(error.value());
    return name == nullptr ? std::string_view() : std::string_view(name);
}

void main() {
    // Past a file-size limit a write then fails, which the tool reports and cleans up after,
    // instead of the signal ending the run half way with the temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);

    std::error_code directory_error;
    std::filesystem::current_path(script_directory, directory_error);
    write_out("Setting working directory error: ");
    write_outcome(directory_error);
    write_out('\n');
    quillow::flush_output();

    std::error_code query_error;
    std::filesystem::path directory = std::filesystem::current_path(query_error);
    write_out("Working directory is, error: ");
    write_out(directory.native());
    write_out(' ');
    write_outcome(query_error);
    write_out('\n');
    quillow::flush_output();

    quillow::initialize_environment();

    // The tokens and the syntax tree are views into the script, so it lives as long as the run.
    std::pmr::string script(process.heap);
    temp_assert(read_whole_file(script_path, &script), "Couldn't open file.");

    quillow::Lexer_Options options{};
    auto [lexer, lexer_ok] = quillow::lexer_create(script, options, process.heap);
    if (!lexer_ok) quillow::lexer_report_errors(lexer);

    auto [parser, parser_ok] = quillow::parser_create(lexer, process.heap);
    temp_assert(parser != nullptr);
    if (!parser_ok) quillow::parser_report_errors(parser);

    if (process.arguments.size() == 1) {
        export_locale(parser, process.arguments[0]);
    } else {
        stamp_line_ids(parser);
    }

    quillow::deinitialize_environment();
    quillow::flush_output();
}

// ----- Stamping -----

void collect_id_sites_sorn_statement(const Statement_Sorn* statement, Id_Sites* sites) {
    const auto& node = statement->statement;
    if (const auto* dialogue = std::get_if<AST_Node_Statement_Sorn_Dialogue>(&node)) {
        sites->push_back({dialogue->id_site, dialogue->has_line_id});
        for (const AST_Node_Statement_Sorn_Dialogue_Option& option : dialogue->options)
            collect_id_sites_sorn_option(&option, sites);
    } else if (const auto* block = std::get_if<AST_Node_Statement_If>(&node)) {
        for (const Statement_Sorn& inner : block->statements)
            collect_id_sites_sorn_statement(&inner, sites);
    } else if (const auto* if_then = std::get_if<AST_Node_Statement_If_Then>(&node)) {
        if (if_then->statement != nullptr)
            collect_id_sites_sorn_statement(if_then->statement, sites);
    }
}

void collect_id_sites_sorn_option(const AST_Node_Statement_Sorn_Dialogue_Option* option,
                                  Id_Sites* sites) {
    sites->push_back({option->id_site, option->has_line_id});
    for (const Statement_Sorn& statement : option->statements)
        collect_id_sites_sorn_statement(&statement, sites);
}

Id_Sites collect_id_sites(std::span<const AST_Node_Declaration> declarations,
                          std::pmr::memory_resource* allocator) {
    Id_Sites sites(allocator);
    for (const AST_Node_Declaration& declaration : declarations) {
        const auto* sorn = std::get_if<AST_Node_Assignment_Sorn>(&declaration);
        if (sorn == nullptr) continue;
        for (const Statement_Sorn& statement : sorn->statements)
            collect_id_sites_sorn_statement(&statement, &sites);
    }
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

// Written to a temporary file and renamed over the script, so a failed write (a full disk, an
// I/O error) never leaves the script half written. The temporary file goes beside the link's
// target, so that the rename replaces the target and keeps the link. Like `sed -i`, it does not
// wait for the disk: that would double a large script's run.
bool replace_file_contents(const char* path, std::span<const std::string_view> pieces) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::canonical(path, error);
    struct stat info;
    if (error || ::stat(target.c_str(), &info) != 0) return false;

    std::string temporary =
        (target.parent_path() / ("." + target.filename().native() + ".XXXXXX")).native();
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;

    bool ok = ::fchmod(fd, info.st_mode & 07777) == 0;
    // Only a privileged run can keep another owner; otherwise the writer becomes the owner.
    bool same_owner = info.st_uid == ::geteuid() && info.st_gid == ::getegid();
    ok = ok && (same_owner || ::fchown(fd, info.st_uid, info.st_gid) == 0 || errno == EPERM);
    ok = ok && write_all(fd, pieces);
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// ----- Export -----

void add_ids_to_map_dialogue(const AST_Node_Statement_Sorn_Dialogue* dialogue,
                             Locale_Table* table) {
    if (dialogue->id != 0) table->push_back({dialogue->id, dialogue->line});
    for (const AST_Node_Statement_Sorn_Dialogue_Option& option : dialogue->options)
        add_ids_to_map_dialogue_option(&option, table);
}

void add_ids_to_map_dialogue_option(const AST_Node_Statement_Sorn_Dialogue_Option* option,
                                    Locale_Table* table) {
    if (option->id != 0) table->push_back({option->id, option->line});
    for (const Statement_Sorn& statement : option->statements)
        add_ids_to_map_sorn_statement(&statement, table);
}

void order_locale_table(Locale_Table* table) {
    auto by_id = [](const Locale_Entry& a, const Locale_Entry& b) { return a.id < b.id; };
    if (!std::is_sorted(table->begin(), table->end(), by_id))
        std::stable_sort(table->begin(), table->end(), by_id);
    // Equal IDs stay in walk order, so the last of each run is the text met last.
    auto kept = table->begin();
    for (auto entry = table->begin(); entry != table->end(); ++entry) {
        auto next = std::next(entry);
        if (next != table->end() && next->id == entry->id) continue;
        *kept++ = *entry;
    }
    table->erase(kept, table->end());
}

Locale_Table collect_locale_table(std::span<const AST_Node_Declaration> declarations,
                                  std::pmr::memory_resource* allocator) {
    Locale_Table table(allocator);
    for (const AST_Node_Declaration& declaration : declarations) {
        const auto* sorn = std::get_if<AST_Node_Assignment_Sorn>(&declaration);
        if (sorn == nullptr) continue;
        for (const Statement_Sorn& statement : sorn->statements)
            add_ids_to_map_sorn_statement(&statement, &table);
    }
    order_locale_table(&table);
    return table;
}

void append_json_string(std::pmr::string* out, std::string_view text) {
    out->push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size() && plain_json_bytes[static_cast<uint8_t>(text[run])])
            ++run;
        out->append(text.substr(i, run - i));
        i = run;
        if (i == text.size()) break;
        Decoded decoded = decode_utf8(text.substr(i));
        append_code_point(out, decoded.code_point);
        i += decoded.length;
    }
    out->push_back('"');
}

std::pair<std::pmr::string, bool> locale_json(const Locale_Table& table,
                                              std::pmr::memory_resource* allocator) {
    std::pmr::string json(allocator);
    try {
        std::size_t size = 4;
        for (const Locale_Entry& entry : table)
            size += entry.text.size() + 32;
        json.reserve(size);
        json.append("{\n");
        bool first = true;
        for (const auto& [id, text] : table) {
            if (!first) json.append(",\n");
            first = false;
            char digits[24];
            auto end = std::to_chars(digits, digits + sizeof digits, id).ptr;
            json.append("\t\"");
            json.append(digits, static_cast<std::size_t>(end - digits));
            json.append("\": ");
            append_json_string(&json, text);
        }
        json.append("\n}");
    } catch (const std::bad_alloc&) {
        return {std::pmr::string(allocator), false};
    }
    return {std::move(json), true};
}

}  // namespace quillow_locale_generator
