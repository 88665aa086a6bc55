// Export: the texts by line ID, as a JSON locale file.
#include "quillow/locale_generator/export.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>

#include "quillow/lexer/line_id.hpp"
#include "quillow/locale_generator/files.hpp"
#include "quillow/locale_generator/locale_generator.hpp"
#include "quillow/locale_generator/walk.hpp"
#include "quillow/quillow.hpp"

namespace quillow_locale_generator {

using quillow::temp_assert;
using quillow::write_out;

namespace {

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

// What a first walk finds out about the IDs, so that the second can put each entry in its place.
struct Id_Survey {
    std::size_t count = 0;  // entries with an ID
    uint64_t low = UINT64_MAX;
    uint64_t high = 0;
    bool increasing = true;  // each ID above the one before, as in a freshly stamped script
};

// Sorted by ID, keeping of equal IDs the last, which walk order put last in its run. The ID of
// each run of more than one entry goes to `shared`, once.
void sort_locale_table(Locale_Table* table, std::pmr::vector<uint64_t>* shared) {
    auto by_id = [](const Locale_Entry& a, const Locale_Entry& b) { return a.id < b.id; };
    std::stable_sort(table->begin(), table->end(), by_id);
    auto kept = table->begin();
    for (auto entry = table->begin(); entry != table->end(); ++entry) {
        auto next = std::next(entry);
        if (next != table->end() && next->id == entry->id) {
            if (shared->empty() || shared->back() != entry->id) shared->push_back(entry->id);
            continue;
        }
        *kept++ = *entry;
    }
    table->erase(kept, table->end());
}

// The JSON text goes out through a buffer of this size as it is made, so that it never needs
// memory of the size of the file.
constexpr std::size_t json_buffer_size = std::size_t{1} << 16;
// The longest text one step writes at once: a surrogate pair's two escapes, or a member's head.
constexpr std::size_t json_step_room = 32;

struct Json_Writer {
    char* buffer;
    std::size_t used = 0;
    Piece_Sink sink;
};

void json_flush(Json_Writer* out) {
    if (out->used == 0) return;
    std::string_view piece(out->buffer, out->used);
    out->sink.write(out->sink.context, std::span<const std::string_view>(&piece, 1));
    out->used = 0;
}

// Room for one step: at least `json_step_room` free bytes.
char* json_room(Json_Writer* out) {
    if (json_buffer_size - out->used < json_step_room) json_flush(out);
    return out->buffer + out->used;
}

void json_put(Json_Writer* out, std::string_view text) {
    while (!text.empty()) {
        if (out->used == json_buffer_size) json_flush(out);
        std::size_t part = std::min(text.size(), json_buffer_size - out->used);
        std::memcpy(out->buffer + out->used, text.data(), part);
        out->used += part;
        text.remove_prefix(part);
    }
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
char* put_u_escape(char* at, uint32_t unit) {
    constexpr std::string_view hex = "0123456789abcdef";
    *at++ = '\\';
    *at++ = 'u';
    for (int shift = 12; shift >= 0; shift -= 4)
        *at++ = hex[(unit >> shift) & 0xF];
    return at;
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
void json_put_code_point(Json_Writer* out, uint32_t c) {
    if (c < 0x80) {
        for (const Short_Escape& escape : short_escapes)
            if (escape.code_point == c) return json_put(out, escape.text);
    }
    char* start = json_room(out);
    char* at = start;
    if (c >= 0x20 && c <= 0x7E) {
        *at++ = static_cast<char>(c);
    } else if (c >= 0xA1 && c <= 0xFF && c != 0xAD) {
        *at++ = static_cast<char>(0xC0 | (c >> 6));
        *at++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0xFFFF) {
        at = put_u_escape(at, c);
    } else {
        at = put_u_escape(at, 0xD800 + ((c - 0x10000) >> 10));
        at = put_u_escape(at, 0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    out->used += static_cast<std::size_t>(at - start);
}

// The bytes that stand for themselves in a JSON string; they are copied in runs, and everything
// else goes through the escaping rules.
constexpr std::array<bool, 256> plain_json_bytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c <= 0x7E; ++c)
        plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return plain;
}();

// Whether all eight bytes of a word are plain: none below 0x20, none from 0x7F up, no quote and
// no backslash. Each test is the usual "some byte is below n" trick on the whole word.
constexpr bool plain_json_word(uint64_t word) {
    constexpr uint64_t ones = 0x0101010101010101;
    constexpr uint64_t highs = 0x8080808080808080;
    auto some_zero = [](uint64_t v) { return (v - ones) & ~v & highs; };
    uint64_t control = (word - ones * 0x20) & ~word & highs;
    uint64_t high = ((word + ones) | word) & highs;
    return (control | high | some_zero(word ^ (ones * '"')) | some_zero(word ^ (ones * '\\'))) == 0;
}

// Whether the two bytes at `at` are the UTF-8 form of a code point from 0xA1 to 0xFF but 0xAD,
// which the locale file writes as it is: the letters of Latin-1, the most common text beyond
// ASCII in a script.
bool is_plain_latin1_pair(std::string_view text, std::size_t at) {
    if (at + 1 >= text.size()) return false;
    auto lead = static_cast<uint8_t>(text[at]);
    auto next = static_cast<uint8_t>(text[at + 1]);
    if (lead == 0xC3) return next >= 0x80 && next <= 0xBF;
    return lead == 0xC2 && next >= 0xA1 && next <= 0xBF && next != 0xAD;
}

// The length of the run at the start of `text` that is written as it is, taken a word at a time
// where it can.
std::size_t plain_json_run(std::string_view text) {
    std::size_t run = 0;
    while (true) {
        for (uint64_t word; run + 8 <= text.size(); run += 8) {
            std::memcpy(&word, text.data() + run, 8);
            if (!plain_json_word(word)) break;
        }
        while (run < text.size() && plain_json_bytes[static_cast<uint8_t>(text[run])])
            ++run;
        if (!is_plain_latin1_pair(text, run)) return run;
        run += 2;
    }
}

void json_put_string(Json_Writer* out, std::string_view text) {
    json_put(out, "\"");
    while (!text.empty()) {
        std::size_t run = plain_json_run(text);
        json_put(out, text.substr(0, run));
        text.remove_prefix(run);
        if (text.empty()) break;
        Decoded decoded = decode_utf8(text);
        json_put_code_point(out, decoded.code_point);
        text.remove_prefix(decoded.length);
    }
    json_put(out, "\"");
}

// The JSON text goes to standard output and into the locale file alike.
void write_to_output_and_file(void* context, std::span<const std::string_view> pieces) {
    auto* file = static_cast<Replacement*>(context);
    for (std::string_view piece : pieces)
        write_out(piece);
    replacement_write(file, pieces);
}

// Makes the JSON text of an ordered table and hands it to `sink` as it goes; false when there was
// no memory for the buffer.
bool write_locale_json(const Locale_Table& table, Piece_Sink sink,
                       std::pmr::memory_resource* allocator) {
    char* buffer = nullptr;
    try {
        buffer = static_cast<char*>(allocator->allocate(json_buffer_size, 1));
    } catch (const std::bad_alloc&) {
        return false;
    }
    Json_Writer out{buffer, 0, sink};
    json_put(&out, "{\n");
    bool first = true;
    for (const auto& [id, text] : table) {
        char* start = json_room(&out);
        char* at = start;
        if (!first) at = std::copy_n(",\n", 2, at);
        first = false;
        at = std::copy_n("\t\"", 2, at);
        at = std::to_chars(at, start + json_step_room, id).ptr;
        at = std::copy_n("\": ", 3, at);
        out.used += static_cast<std::size_t>(at - start);
        json_put_string(&out, text);
    }
    json_put(&out, "\n}");
    json_flush(&out);
    allocator->deallocate(buffer, json_buffer_size, 1);
    return true;
}

}  // namespace

// The walk is taken twice: first to survey the IDs, then to put each entry where it belongs, so
// that the table is made once at its final size. Where the IDs lie close together, as in a
// stamped script, each entry goes to the slot of its ID (the one met last stays) and the empty
// slots are squeezed out; elsewhere the entries are sorted. Either way an ID met again is found
// where its entry is written, so that finding shared IDs takes no pass of its own; increasing IDs
// share none.
Collected_Locale collect_locale_table(std::span<const quillow::AST_Node_Declaration> declarations,
                                      std::pmr::memory_resource* allocator) {
    Id_Survey survey;
    // Dialogues and options without an ID (0) are not exported.
    walk_dialogues(declarations, [&](const auto& node) {
        if (node.id == 0) return;
        survey.increasing = survey.increasing && (survey.count == 0 || node.id > survey.high);
        survey.low = std::min(survey.low, node.id);
        survey.high = std::max(survey.high, node.id);
        ++survey.count;
    });
    Collected_Locale collected{Locale_Table(allocator), std::pmr::vector<uint64_t>(allocator)};
    Locale_Table& table = collected.table;
    if (survey.count == 0) return collected;

    bool placed = !survey.increasing && survey.high - survey.low < 2 * survey.count;
    if (placed) {
        table.resize(survey.high - survey.low + 1);
    } else {
        table.reserve(survey.count);
    }
    walk_dialogues(declarations, [&](const auto& node) {
        if (node.id == 0) return;
        if (placed) {
            Locale_Entry& slot = table[node.id - survey.low];
            if (slot.id == node.id) collected.shared_ids.push_back(node.id);
            slot = {node.id, node.line};
        } else {
            table.push_back({node.id, node.line});
        }
    });
    if (placed) {
        std::erase_if(table, [](const Locale_Entry& entry) { return entry.id == 0; });
        std::sort(collected.shared_ids.begin(), collected.shared_ids.end());
        auto repeated = std::unique(collected.shared_ids.begin(), collected.shared_ids.end());
        collected.shared_ids.erase(repeated, collected.shared_ids.end());
    } else if (!survey.increasing) {
        sort_locale_table(&table, &collected.shared_ids);
    }
    return collected;
}

// The line of the line ID read at `site`: the first token at or after the site, where only
// blanks, line ends and comments can stand between the two.
int64_t line_id_line(const quillow::Lexer& lexer, int64_t site) {
    const auto& starts = lexer.source_code.line_starts;
    auto line = std::upper_bound(starts.begin(), starts.end(), site) - starts.begin();
    quillow::Position at{.column = site - starts[static_cast<std::size_t>(line - 1)] + 1,
                         .line = static_cast<int64_t>(line)};
    auto before = [](const quillow::Token& token, const quillow::Position& position) {
        return token.line < position.line ||
               (token.line == position.line && token.column < position.column);
    };
    auto token = std::lower_bound(lexer.tokens.begin(), lexer.tokens.end(), at, before);
    bool found = token != lexer.tokens.end() && token->kind == quillow::Token_Kind::Line_ID;
    return found ? token->line : at.line;
}

// Only the carriers of shared IDs are looked at again, so a script without any costs nothing here.
std::pmr::string shared_id_warnings(std::span<const quillow::AST_Node_Declaration> declarations,
                                    const quillow::Lexer& lexer,
                                    std::span<const uint64_t> shared_ids,
                                    std::pmr::memory_resource* allocator) {
    std::pmr::string text(allocator);
    if (shared_ids.empty()) return text;
    struct Carrier {
        uint64_t id;
        int64_t site;
    };
    std::pmr::vector<Carrier> carriers(allocator);
    walk_dialogues(declarations, [&](const auto& node) {
        if (std::binary_search(shared_ids.begin(), shared_ids.end(), node.id))
            carriers.push_back({node.id, node.id_site});
    });
    std::stable_sort(carriers.begin(), carriers.end(),
                     [](const Carrier& a, const Carrier& b) { return a.id < b.id; });

    auto line_of = [&](const Carrier& carrier) {
        return std::to_string(line_id_line(lexer, carrier.site));
    };
    for (auto run = carriers.begin(); run != carriers.end();) {
        auto end = std::find_if(run, carriers.end(),
                                [&](const Carrier& carrier) { return carrier.id != run->id; });
        text += "Line ID #";
        text += quillow::decimal_to_base62(run->id);
        text += " is shared by lines ";
        for (auto carrier = run; carrier != end; ++carrier) {
            if (carrier != run) text += std::next(carrier) == end ? " and " : ", ";
            text += line_of(*carrier);
        }
        text += "; the locale keeps the text of line ";
        text += line_of(*std::prev(end));
        text += ".\n";
        run = end;
    }
    return text;
}

std::pair<std::pmr::string, bool> locale_json(const Locale_Table& table,
                                              std::pmr::memory_resource* allocator) {
    std::pmr::string json(allocator);
    bool ok = write_locale_json(table, string_sink(&json), allocator);
    return {std::move(json), ok};
}

// The locale file is written as the JSON text is made, and takes its place only when whole. A
// name with a "/" could reach outside "locales": no file is opened for it.
void export_locale(const quillow::Parser* parser, std::string_view name) {
    auto [table, shared_ids] = collect_locale_table(parser->statements, process.heap);
    std::pmr::string warnings =
        shared_id_warnings(parser->statements, *parser->lexer, shared_ids, process.scratch);
    bool name_ok = name.find('/') == std::string_view::npos;
    auto [file_name, file_name_ok] = concatenate({name, ".sorn_locale"});
    auto [save_path, save_path_ok] = concatenate({"locales/", file_name});

    Replacement file;
    if (name_ok && file_name_ok && save_path_ok) replacement_open(&file, save_path.c_str(), 0644);
    bool json_ok = write_locale_json(table, {write_to_output_and_file, &file}, process.scratch);
    write_out('\n');
    quillow::flush_output();
    if (!json_ok) replacement_discard(&file);
    temp_assert(json_ok, "id_error == nil");

    write_out("Saving to ");
    write_out(file_name);
    write_out('\n');
    quillow::flush_output();
    temp_assert(file_name_ok, "ff_error == nil");
    temp_assert(name_ok, "Locale name must not contain '/'.");
    temp_assert(save_path_ok, "sp_error == nil");
    temp_assert(replacement_commit(&file),
                "os.write_entire_file_from_bytes(save_path, id_data) == nil");
    // The warnings are about the saved locale, so they follow the save; they were made before
    // it, so that no allocation can fail once the locale file is replaced.
    quillow::write_error(warnings);
}

}  // namespace quillow_locale_generator
