// The lexer: a script's text becomes tokens, a line table and a list of lexical errors.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quillow/lexer/token.hpp"

namespace quillow {

struct Source_Code {
    std::pmr::vector<int64_t> line_starts;  // byte offset of each line; the first is 0
    Position position;                      // column 0 before the first byte of a line
    std::string_view filepath;
    std::string_view code;  // the caller's text, not copied
    int64_t index = 0;      // offset of the next byte to take
};

struct Lexer_Options {
    const char* filepath = nullptr;
    bool absolute_filepath = false;
    int64_t error_context_amount = 0;
    int64_t maximum_amount_of_errors_to_print = 0;
};

struct Lexer_Error_Invalid_Number_Format : Position {
    std::string_view number;
    int64_t token_len = 0;
};

struct Lexer_Error_Unknown_Character : Position {
    uint8_t char_ = 0;
};

struct Lexer_Error_Invalid_Comptime_Identifier : Position {};

using Lexer_Error =
    std::variant<std::monostate, Lexer_Error_Invalid_Number_Format, Lexer_Error_Unknown_Character,
                 Lexer_Error_Invalid_Comptime_Identifier>;

struct Lexer {
    explicit Lexer(std::pmr::memory_resource* allocator);

    std::pmr::monotonic_buffer_resource string_arena;
    std::pmr::memory_resource* string_allocator;
    Lexer_Options options;
    Source_Code source_code;
    std::pmr::vector<Token> tokens;
    std::pmr::vector<Lexer_Error> errors;
    // The highest number among the `Line_ID` tokens whose digits decode (0 when none does), so
    // that the next free ID needs no second pass over the tokens.
    uint64_t highest_line_id = 0;
};

// Scans the whole text. The lexer is returned also when errors were found; `ok` is true exactly
// when no error was recorded and the text was not empty (an empty text records no error). Token
// texts are views into `source`, which the caller keeps alive.
// Throws std::bad_alloc when `allocator` cannot supply memory, after giving back to it everything
// the call took: a lexer comes back whole or not at all.
std::pair<Lexer*, bool> lexer_create(std::string_view source, const Lexer_Options& options,
                                     std::pmr::memory_resource* allocator);

uint8_t lexer_consume(Lexer* lexer);
std::pair<uint8_t, bool> lexer_peak(Lexer* lexer);
bool lexer_should_continue(Lexer* lexer);
// Throws std::bad_alloc when the error list cannot grow; the list is then as it was.
void lexer_error(Lexer* lexer, Lexer_Error error);
void lexer_lex_multi_line_comment(Lexer* lexer);
Token lexer_lex_identifier(Lexer* lexer);

std::string_view get_string_literal_value(const Token& token);

// Byte offset just past the token's last character in the script text, derived from its written
// form (the column names one character of it; see the lexer's rules).
int64_t token_end_offset(const Source_Code& source_code, const Token& token);

}  // namespace quillow
