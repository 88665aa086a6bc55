// Stamping: fresh line IDs for the dialogues and options that have none.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillow/lexer/lexer.hpp"
#include "quillow/lexer/token.hpp"
#include "quillow/parser/ast.hpp"
#include "quillow/parser/parser.hpp"

namespace quillow_locale_generator {

// Where the parser reads the line ID of a dialogue or option, and whether one is written there.
struct Id_Site {
    int64_t offset = 0;
    bool has_line_id = false;
};

using Id_Sites = std::pmr::vector<Id_Site>;

// The sites of every dialogue and option the walk reaches, in walk order.
Id_Sites collect_id_sites(std::span<const quillow::AST_Node_Declaration> declarations,
                          std::pmr::memory_resource* allocator);

// One above the highest line ID written anywhere in the script: every `Line_ID` token whose text
// decodes counts, also those of declarations the parser dropped. The lexer notes the highest as it
// makes them.
uint64_t get_next_line_id(const quillow::Lexer* lexer);

// The script with " #" and a fresh ID inserted at every site that has no line ID (and a blank
// after it when a letter or digit follows), counting up from `next_id`, ending in a newline; or
// the fatal check of a site out of order or outside the script, or of an ID past eight digits.
std::pmr::string stamp_script(std::string_view code, std::span<const Id_Site> sites,
                              uint64_t next_id, std::pmr::memory_resource* allocator);

// The stamping mode: rewrites "locale.sorn" in the working directory with fresh IDs, or leaves it
// as it is when the walk reaches no dialogue.
void stamp_line_ids(const quillow::Parser* parser);

}  // namespace quillow_locale_generator
