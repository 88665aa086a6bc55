// Export: the texts by line ID, as a JSON locale file.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillow/lexer/lexer.hpp"
#include "quillow/parser/ast.hpp"
#include "quillow/parser/parser.hpp"

namespace quillow_locale_generator {

struct Locale_Entry {
    uint64_t id = 0;
    std::string_view text;
};

// The texts by line ID, ordered by ID so that a locale file is the same from run to run; of each
// ID it keeps the text met last in walk order.
using Locale_Table = std::pmr::vector<Locale_Entry>;

// The table of every dialogue and option that the walk reaches, and the IDs that more than one
// of them carries, in increasing order: of those the table holds one text, the others are lost.
struct Collected_Locale {
    Locale_Table table;
    std::pmr::vector<uint64_t> shared_ids;
};

Collected_Locale collect_locale_table(std::span<const quillow::AST_Node_Declaration> declarations,
                                      std::pmr::memory_resource* allocator);

// One line per shared ID, in the order given, naming the lines that carry it in walk order:
// "Line ID #1 is shared by lines 3, 5 and 9; the locale keeps the text of line 9.". A line is the
// lexer's line of the ID itself.
std::pmr::string shared_id_warnings(std::span<const quillow::AST_Node_Declaration> declarations,
                                    const quillow::Lexer& lexer,
                                    std::span<const uint64_t> shared_ids,
                                    std::pmr::memory_resource* allocator);

// The locale file of an ordered table: "{", a newline, one tab-indented `"id": "text"` member per
// entry separated by "," and a newline, a newline and "}". `ok` is false when memory ran out.
std::pair<std::pmr::string, bool> locale_json(const Locale_Table& table,
                                              std::pmr::memory_resource* allocator);

// The export mode: prints the locale named `name` and saves it as "locales/<name>.sorn_locale".
void export_locale(const quillow::Parser* parser, std::string_view name);

}  // namespace quillow_locale_generator
