// Token kinds, their display texts, and the token record.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <variant>

namespace quillow {

enum class Token_Kind : int64_t {
    Invalid = 0,
    Parentheses_Left,
    Parentheses_Right,
    Curly_Left,
    Curly_Right,
    Brace_Left,
    Brace_Right,
    Lesser_Than,
    Greater_Than,
    Minus,
    Plus,
    Star,
    Slash,
    Equal,
    Exclamation,
    Comma,
    Period,
    Colon,
    Arrow_Right,
    Plus_Equal,
    Minus_Equal,
    Star_Equal,
    Slash_Equal,
    Greater_Than_Equal,
    Lesser_Than_Equal,
    Exclamation_Equal,
    Equal_Equal,
    Identifier,
    Comptime_Function,
    Line_ID,
    String_Literal,
    Number_Literal,
    Keyword_If,
    Keyword_For,
    Keyword_Then,
    Keyword_Var,
    Keyword_Actor,
    Keyword_Sorn,
    Keyword_Function,
    Keyword_Enum,
    Keyword_Jump,
    Keyword_Exit,
    Keyword_Join,
    Keyword_Wait,
    Keyword_Async,
};

inline constexpr std::size_t token_kind_count = 45;

// Display text of each kind, indexed by its number; syntax-error messages print these.
inline constexpr std::array<std::string_view, token_kind_count> token_kind_names = {
    "Invalid",
    "(",
    ")",
    "{",
    "}",
    "[",
    "]",
    "<",
    ">",
    "-",
    "+",
    "*",
    "/",
    "=",
    "!",
    ",",
    ".",
    ":",
    "->",
    "+=",
    "-=",
    "*=",
    "/=",
    ">= ",
    "<= ",
    "!=",
    "==",
    "an identifier",
    "a compile-time identifier",
    "line id",
    "a string",
    "a number",
    "if",
    "for",
    "then",
    "var",
    "actor",
    "sorn",
    "function",
    "enum",
    "jump",
    "exit",
    "join",
    "wait",
    "async",
};
static_assert(static_cast<std::size_t>(Token_Kind::Keyword_Async) + 1 == token_kind_count);

constexpr std::string_view token_kind_name(Token_Kind kind) {
    return token_kind_names[static_cast<std::size_t>(kind)];
}

// Empty for operators and punctuation; a text (a view into the script) or a float otherwise.
using Token_Value = std::variant<std::monostate, std::string_view, double>;

struct Token_Essence {
    Token_Kind kind = Token_Kind::Invalid;
    Token_Value value;
};

// Both count from 1; the column counts bytes from the start of the lexer's line.
struct Position {
    int64_t column = 0;
    int64_t line = 0;
};

// The essence and the position are held inline, so `token.kind` and `token.line` read directly.
struct Token : Token_Essence, Position {};

}  // namespace quillow
