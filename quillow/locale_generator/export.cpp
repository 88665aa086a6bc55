// Export: the texts by line ID, as a JSON locale file.
#include "quillow/locale_generator/export.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <iterator>
#include <new>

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

// Sorted by ID; equal IDs keep only the last of their run.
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

}  // namespace

Locale_Table collect_locale_table(std::span<const quillow::AST_Node_Declaration> declarations,
                                  std::pmr::memory_resource* allocator) {
    Locale_Table table(allocator);
    // Dialogues and options without an ID (0) are not exported.
    walk_dialogues(declarations, [&](const auto& node) {
        if (node.id != 0) table.push_back({node.id, node.line});
    });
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

}  // namespace quillow_locale_generator
