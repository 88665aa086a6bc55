// The locale tool: stamps fresh line IDs into "locale.sorn", or exports its texts by line ID as
// a JSON locale file.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "quillow/lexer/token.hpp"
#include "quillow/parser/ast.hpp"

namespace quillow_locale_generator {

// What the process entry hands to `main`: the arguments after the program name, and the two
// allocators of the run. Both allocators live until the process entry returns.
struct Process {
    std::span<char* const> arguments;
    std::pmr::memory_resource* heap = std::pmr::new_delete_resource();     // script, lexer, parser
    std::pmr::memory_resource* scratch = std::pmr::new_delete_resource();  // texts the tool makes
};

extern Process process;

// One run: exactly one argument exports the locale of that name, any other count stamps.
void main();

// "nil", the name of one of the common failures, or the error number's symbolic name.
std::string_view outcome_name(std::error_code error);

// ----- Stamping -----

// Where the parser reads the line ID of a dialogue or option, and whether one is written there.
struct Id_Site {
    int64_t offset = 0;
    bool has_line_id = false;
};

using Id_Sites = std::pmr::vector<Id_Site>;

// The sites of the dialogues a statement holds (also inside `if` and `if`-`then`), each followed
// by the sites of its options, in source order.
void collect_id_sites_sorn_statement(const quillow::Statement_Sorn* statement, Id_Sites* sites);
void collect_id_sites_sorn_option(const quillow::AST_Node_Statement_Sorn_Dialogue_Option* option,
                                  Id_Sites* sites);
Id_Sites collect_id_sites(std::span<const quillow::AST_Node_Declaration> declarations,
                          std::pmr::memory_resource* allocator);

// One above the highest line ID written anywhere in the script: every `Line_ID` token whose text
// decodes counts, also those of declarations the parser dropped.
uint64_t get_next_line_id(std::span<const quillow::Token> tokens);

// The stamped script as the pieces that follow one another: slices of the script, and the texts
// inserted between them, which `inserted` holds.
struct Stamped_Script {
    std::pmr::vector<std::string_view> pieces;
    std::pmr::vector<char> inserted;
};

// The script with " #" and a fresh ID inserted at every site that has no line ID (and a blank
// after it when a letter or digit follows), counting up from `next_id` in walk order, ending in a
// newline. The caller makes sure that every new ID has at most eight digits.
Stamped_Script stamp_script_pieces(std::string_view code, std::span<const Id_Site> sites,
                                   uint64_t next_id, std::pmr::memory_resource* allocator);
// The same, as one text.
std::pmr::string stamp_script(std::string_view code, std::span<const Id_Site> sites,
                              uint64_t next_id, std::pmr::memory_resource* allocator);

// Replaces the contents of the file at `path` (the target, when it is a symbolic link) with the
// pieces of text, in order, through a temporary file beside it, keeping its permission bits. On
// failure the file is as it was and the temporary file is gone.
bool replace_file_contents(const char* path, std::span<const std::string_view> pieces);

// ----- Export -----

struct Locale_Entry {
    uint64_t id = 0;
    std::string_view text;
};

// The texts by line ID. The walk appends them in its own order; order_locale_table then sorts
// them by ID, so that a locale file is the same from run to run, and keeps of each ID the text
// met last.
using Locale_Table = std::pmr::vector<Locale_Entry>;

void add_ids_to_map_dialogue(const quillow::AST_Node_Statement_Sorn_Dialogue* dialogue,
                             Locale_Table* table);
void add_ids_to_map_dialogue_option(const quillow::AST_Node_Statement_Sorn_Dialogue_Option* option,
                                    Locale_Table* table);
void order_locale_table(Locale_Table* table);
// The ordered table of every dialogue and option that the walk reaches.
Locale_Table collect_locale_table(std::span<const quillow::AST_Node_Declaration> declarations,
                                  std::pmr::memory_resource* allocator);

// `text` as a JSON string, quotes included, appended to `out`.
void append_json_string(std::pmr::string* out, std::string_view text);

// The locale file of an ordered table: "{", a newline, one tab-indented `"id": "text"` member per
// entry separated by
// "," and a newline, a newline and "}". `ok` is false when memory ran out.
std::pair<std::pmr::string, bool> locale_json(const Locale_Table& table,
                                              std::pmr::memory_resource* allocator);

}  // namespace quillow_locale_generator
