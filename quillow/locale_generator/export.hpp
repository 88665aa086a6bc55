// Export: the texts by line ID, as a JSON locale file.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The table of every dialogue and option that the walk reaches.
Locale_Table collect_locale_table(std::span<const quillow::AST_Node_Declaration> declarations,
                                  std::pmr::memory_resource* allocator);

// The locale file of an ordered table: "{", a newline, one tab-indented `"id": "text"` member per
// entry separated by "," and a newline, a newline and "}". `ok` is false when memory ran out.
std::pair<std::pmr::string, bool> locale_json(const Locale_Table& table,
                                              std::pmr::memory_resource* allocator);

// The export mode: prints the locale named `name` and saves it as "locales/<name>.sorn_locale".
void export_locale(const quillow::Parser* parser, std::string_view name);

}  // namespace quillow_locale_generator
