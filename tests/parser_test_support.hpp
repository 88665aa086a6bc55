// Test helpers for the parser: a parser over a script's tokens without the declaration loop, and
// compact renderings of expressions, tokens and errors, e.g. "Plus(1, Star(2, 3))".
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstring>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "quillow/lexer/lexer.hpp"
#include "quillow/parser/parser.hpp"
#include "quillow/quillow.hpp"

namespace quillow::test {

// A parser over `tokens`, standing before the first one; nothing is parsed yet. Everything comes
// from `memory`, and the tokens are copied there.
inline Parser* parser_over_tokens(std::span<const Token> tokens,
                                  std::pmr::memory_resource* memory) {
    auto* lexer = new (memory->allocate(sizeof(Lexer), alignof(Lexer))) Lexer(memory);
    lexer->tokens.assign(tokens.begin(), tokens.end());
    auto* parser = new (memory->allocate(sizeof(Parser), alignof(Parser))) Parser(memory);
    parser->lexer = lexer;
    return parser;
}

// A parser over the tokens of `script` followed by a newline (the lexer never reads a text's last
// byte), standing before the first token. The text is copied into `memory`; a lexical error fails
// the test.
inline Parser* parser_over_script(std::string_view script, std::pmr::memory_resource* memory) {
    if (!environment_was_initialized()) initialize_environment();
    char* text = static_cast<char*>(memory->allocate(script.size() + 1, 1));
    std::memcpy(text, script.data(), script.size());
    text[script.size()] = '\n';
    auto [lexer, ok] = lexer_create({text, script.size() + 1}, Lexer_Options{}, memory);
    EXPECT_TRUE(ok) << "lexical error in: " << script;
    auto* parser = new (memory->allocate(sizeof(Parser), alignof(Parser))) Parser(memory);
    parser->lexer = lexer;
    return parser;
}

// Tokens written by hand, for cursor tests that need no lexer.
inline Token make_token(Token_Kind kind, int64_t line, int64_t column, Token_Value value = {}) {
    Token token;
    token.kind = kind;
    token.value = value;
    token.line = line;
    token.column = column;
    return token;
}

inline constexpr std::array<std::string_view, token_kind_count> token_kind_identifiers = {
    "Invalid",
    "Parentheses_Left",
    "Parentheses_Right",
    "Curly_Left",
    "Curly_Right",
    "Brace_Left",
    "Brace_Right",
    "Lesser_Than",
    "Greater_Than",
    "Minus",
    "Plus",
    "Star",
    "Slash",
    "Equal",
    "Exclamation",
    "Comma",
    "Period",
    "Colon",
    "Arrow_Right",
    "Plus_Equal",
    "Minus_Equal",
    "Star_Equal",
    "Slash_Equal",
    "Greater_Than_Equal",
    "Lesser_Than_Equal",
    "Exclamation_Equal",
    "Equal_Equal",
    "Identifier",
    "Comptime_Function",
    "Line_ID",
    "String_Literal",
    "Number_Literal",
    "Keyword_If",
    "Keyword_For",
    "Keyword_Then",
    "Keyword_Var",
    "Keyword_Actor",
    "Keyword_Sorn",
    "Keyword_Function",
    "Keyword_Enum",
    "Keyword_Jump",
    "Keyword_Exit",
    "Keyword_Join",
    "Keyword_Wait",
    "Keyword_Async",
};

inline std::string_view kind_identifier(Token_Kind kind) {
    return token_kind_identifiers[static_cast<std::size_t>(kind)];
}

// 1, 1.5, 0.1: the shortest text that reads back as the same float.
inline std::string render_number(double number) {
    char digits[32];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    return {digits, end};
}

// A string as "text" in quotes, a number as its shortest digits, nothing as "<empty>".
inline std::string render_value(const Token_Value& value) {
    if (const auto* text = std::get_if<std::string_view>(&value))
        return "\"" + std::string(*text) + "\"";
    if (const auto* number = std::get_if<double>(&value)) return render_number(*number);
    return "<empty>";
}

// Number_Literal 2 @1:5, Comma @1:3
inline std::string render_token(const Token& token) {
    std::string out(kind_identifier(token.kind));
    if (!std::holds_alternative<std::monostate>(token.value))
        out += " " + render_value(token.value);
    out += " @" + std::to_string(token.line) + ":" + std::to_string(token.column);
    return out;
}

inline constexpr std::array<std::string_view, 3> unary_type_names = {"Logical_Negation", "Negation",
                                                                     "Positive"};

inline std::string render_expression(const AST_Node_Expression& expression);

inline std::string render_expressions(std::span<const AST_Node_Expression> expressions) {
    std::string out;
    for (const auto& expression : expressions) {
        if (!out.empty()) out += ", ";
        out += render_expression(expression);
    }
    return out;
}

// Binary nodes as Kind(left, right), unary nodes as Type(operand), Index(left, index),
// Paren(inner), Call name [arguments], lists as [elements], names bare, literals as values;
// "<empty>" for the empty expression and "<null>" for a reference the arena could not give.
inline std::string render_expression(const AST_Node_Expression& expression) {
    struct Renderer {
        std::string operator()(std::monostate) const { return "<empty>"; }
        std::string operator()(const AST_Node_Unary_Expression* node) const {
            if (node == nullptr) return "<null>";
            return std::string(unary_type_names[static_cast<std::size_t>(node->operator_)]) + "(" +
                   render_expression(node->expression) + ")";
        }
        std::string operator()(const AST_Node_Binary_Expression* node) const {
            if (node == nullptr) return "<null>";
            return std::string(kind_identifier(node->operation)) + "(" +
                   render_expression(node->left) + ", " + render_expression(node->right) + ")";
        }
        std::string operator()(const AST_Node_Parenthesis_Expression* node) const {
            if (node == nullptr) return "<null>";
            return "Paren(" + render_expression(node->expression) + ")";
        }
        std::string operator()(const AST_Node_Array_Indexing_Expression* node) const {
            if (node == nullptr) return "<null>";
            return "Index(" + render_expression(node->left) + ", " +
                   render_expression(node->index) + ")";
        }
        std::string operator()(const AST_Node_Function_Call_Expression& node) const {
            return "Call " + std::string(node.identifier) + " [" +
                   render_expressions(node.arguments) + "]";
        }
        std::string operator()(const AST_Node_Expression_List& node) const {
            return "[" + render_expressions(node.expressions) + "]";
        }
        std::string operator()(const AST_Node_Identifier_Expression& node) const {
            return std::string(node.identifier);
        }
        std::string operator()(const AST_Node_Literal_Expression& node) const {
            return render_value(node.value);
        }
    };
    return std::visit(Renderer{}, static_cast<const AST_Node_Expression_Variant&>(expression));
}

// One error as a line:
//   Unexpected_Token(Comma @1:3)
//   Non_Expected_Token(expected Brace_Right, got Number_Literal 2 @1:5, current ... "message")
//   Custom("Nesting is too deep." at Parentheses_Left @1:1001)
inline std::string render_error(const Parser_Error& error) {
    if (const auto* e = std::get_if<Parser_Error_Unexpected_Token>(&error))
        return "Unexpected_Token(" + render_token(e->token) + ")";
    if (const auto* e = std::get_if<Parser_Error_Non_Expected_Token>(&error)) {
        std::string out = "Non_Expected_Token(expected " +
                          std::string(kind_identifier(e->expected)) + ", got " +
                          render_token(e->got) + ", current " + render_token(e->current);
        if (!e->message.empty()) out += " \"" + std::string(e->message) + "\"";
        return out + ")";
    }
    if (const auto* e = std::get_if<Parser_Error_Custom>(&error))
        return "Custom(\"" + std::string(e->message) + "\" at " + render_token(e->token) + ")";
    return "<empty>";
}

// Every recorded error, one per line, each line ended by a newline.
inline std::string render_errors(const Parser* parser) {
    std::string out;
    for (const auto& error : parser->errors)
        out += render_error(error) + "\n";
    return out;
}

}  // namespace quillow::test
