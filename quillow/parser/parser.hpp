// The parser: a lexed script becomes its list of declarations, with errors recorded by severity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quillow/lexer/lexer.hpp"
#include "quillow/parser/ast.hpp"

namespace quillow {

enum class Parser_Status : int64_t { Ok = 0, Weak_Error = 1, Strong_Error = 2 };

struct Parser_Error_Unexpected_Token {
    Token token;
};

struct Parser_Error_Non_Expected_Token {
    Token_Kind expected = Token_Kind::Invalid;
    Token got;
    Token current;
    std::string_view message;
};

struct Parser_Error_Custom {
    Token token;
    std::string_view message;
};

using Parser_Error = std::variant<std::monostate, Parser_Error_Unexpected_Token,
                                  Parser_Error_Non_Expected_Token, Parser_Error_Custom>;

struct Parser_Options {};

// Deeper nesting of expressions and statements than this ends the parse with an error.
inline constexpr int64_t parser_max_depth = 1000;

// Where lists are built in the place they keep: one region for each level of lists open at once.
// A list grows at the top of its level's region, and the lists inside its items grow one level
// up, so the items of one list stay together without being gathered elsewhere first.
struct Parser_List_Region {
    std::byte* block = nullptr;
    std::size_t capacity = 0;  // in bytes
    std::size_t top = 0;       // bytes in use: the lists made at this level and the one growing
};

struct Parser_List_Count {
    int64_t token = 0;  // index of the list's "["
    int64_t count = 1;
};

struct Parser {
    explicit Parser(std::pmr::memory_resource* allocator);

    std::pmr::monotonic_buffer_resource node_arena;
    std::pmr::memory_resource* node_allocator;
    Parser_Options options;
    std::pmr::vector<AST_Node_Declaration> statements;
    std::pmr::vector<Parser_Error> errors;
    Lexer* lexer = nullptr;
    Token_Kind expected_token = Token_Kind::Invalid;
    Parser_Status status = Parser_Status::Ok;
    int64_t index = 0;
    // The allocator given to parser_create: dialogue texts and compile-time results come from it.
    std::pmr::memory_resource* allocator;
    int64_t depth = 0;  // current nesting of expressions and statements
    // Set when the parse has ended early (tokens ran out inside a construct, or nesting too deep):
    // from then on no token is seen and no further error is recorded.
    bool halted = false;
    // Element counts of the lists walked so far, in token order: a list and every list inside it
    // are counted in one walk, so a nested list does not walk its tokens again.
    std::pmr::vector<Parser_List_Count> list_counts;
    // The regions of the lists being read, by level (see Parser_List), and how many are open.
    std::pmr::vector<Parser_List_Region> list_regions;
    std::size_t open_lists = 0;
};

// ----- Creation and the declaration loop -----

// Parses the whole token array at once. Returns no parser (and writes "Could not allocate
// parser.") only when the record itself cannot be allocated. A node or list inside the tree that
// cannot be allocated is logged and left empty, and the parse goes on; a dialogue text that
// cannot be allocated is empty. Throws std::bad_alloc when the list of declarations cannot grow:
// the parser is then lost with what it read.
std::pair<Parser*, bool> parser_create(Lexer* lexer, std::pmr::memory_resource* allocator);
// Throws std::bad_alloc as parser_create does.
bool parser_parse_declarations(Parser* parser);

// ----- Cursor and error recording -----

// The cursor is read for every token of the script, so it is defined here, to be inlined.

// Ends the parse where the grammar needs a token and none is left: "Unexpected end of script." at
// the last token (Strong_Error); a script without tokens has none to show, so nothing is recorded.
void parser_end_of_script(Parser* parser);

// The token `offset` ahead (1 is the next one), read in place; null past the end of the tokens
// and once the parse has halted.
inline const Token* parser_token_ahead(const Parser* parser, int64_t offset = 1) {
    const auto& tokens = parser->lexer->tokens;
    // Compared in bytes, which spares the division that counting the tokens takes; the offsets
    // are small (1 and 2), so the product cannot wrap, and a position before the first token
    // wraps to a huge one.
    auto at = static_cast<uint64_t>(parser->index + offset - 1);
    auto bytes =
        static_cast<uint64_t>(reinterpret_cast<const char*>(std::to_address(tokens.end())) -
                              reinterpret_cast<const char*>(tokens.data()));
    if (parser->halted || at * sizeof(Token) >= bytes) return nullptr;
    return tokens.data() + at;
}

inline std::pair<Token, bool> parser_peak(Parser* parser, int64_t offset) {
    const Token* token = parser_token_ahead(parser, offset);
    if (token == nullptr) return {Token{}, false};
    return {*token, true};
}

// Consumes the next token and gives it in place; at the end of the tokens it records "Unexpected
// end of script." and halts the parse, and gives null.
inline const Token* parser_take(Parser* parser) {
    const Token* next = parser_token_ahead(parser);
    if (next == nullptr) {
        parser_end_of_script(parser);
        return nullptr;
    }
    ++parser->index;
    return next;
}

// The next token, which the grammar requires: null at the end of the tokens, where "Unexpected
// end of script." is recorded and the parse halts.
inline const Token* parser_need_token(Parser* parser) {
    const Token* token = parser_token_ahead(parser);
    if (token == nullptr) parser_end_of_script(parser);
    return token;
}

// At the end of the tokens this records "Unexpected end of script." and halts the parse: every
// consume in the grammar takes a token that must be there. n is 2 only after both tokens were
// peeked; fewer left is the end of the script all the same.
inline std::pair<Token, bool> parser_consume(Parser* parser, int64_t n = 1) {
    if (parser->halted) return {Token{}, false};
    const auto& tokens = parser->lexer->tokens;
    if (parser->index + n > static_cast<int64_t>(tokens.size())) {
        parser_end_of_script(parser);
        return {Token{}, false};
    }
    parser->index += n;
    return {tokens[static_cast<std::size_t>(parser->index - 1)], true};
}

inline bool parser_should_continue(Parser* parser) {
    return !parser->halted &&
           parser->index - 1 < static_cast<int64_t>(parser->lexer->tokens.size());
}

// A token that the grammar requires at `offset`. At the end of the tokens it records
// "Unexpected end of script." at the last token (Strong_Error) and halts the parse.
inline std::pair<Token, bool> parser_need(Parser* parser, int64_t offset = 1) {
    auto result = parser_peak(parser, offset);
    if (!result.second) parser_end_of_script(parser);
    return result;
}

void parser_error(Parser* parser, Parser_Error error, Parser_Status severity);
// Records a Parser_Error_Custom; kept out of line, so that the parse steps that can record one
// keep small frames on the recursive path.
[[gnu::cold]] void parser_custom_error(Parser* parser, const Token& token, std::string_view message,
                                       Parser_Status severity);
std::pair<Token, bool> parser_expect(Parser* parser, Token_Kind kind,
                                     std::string_view message = {});

// What parser_expect does when the next token is not the one demanded: records the error, or the
// end of the script, and gives null.
[[gnu::cold]] const Token* parser_demand_failed(Parser* parser, Token_Kind kind,
                                                std::string_view message);

// The demand of parser_expect, with the token given in place: null when it is not there.
inline const Token* parser_demand(Parser* parser, Token_Kind kind, std::string_view message = {}) {
    parser->expected_token = kind;
    const Token* next = parser_token_ahead(parser);
    if (next == nullptr || next->kind != kind) return parser_demand_failed(parser, kind, message);
    ++parser->index;
    return next;
}
void parser_unexpected_token(Parser* parser, Token token);
// Throws std::bad_alloc when the list of declarations cannot grow.
void parser_push(Parser* parser, AST_Node_Declaration declaration);

// Counts one level of nesting for as long as it lives. `ok` is false when the level would pass
// parser_max_depth: "Nesting is too deep." is then recorded at the next token and the parse halts.
[[gnu::cold]] void parser_nesting_too_deep(Parser* parser);

struct Parser_Depth {
    explicit Parser_Depth(Parser* parser)
        : parser(parser), ok(++parser->depth <= parser_max_depth) {
        if (!ok) parser_nesting_too_deep(parser);
    }
    ~Parser_Depth() { --parser->depth; }
    Parser_Depth(const Parser_Depth&) = delete;
    Parser_Depth& operator=(const Parser_Depth&) = delete;
    Parser* parser;
    bool ok;
};

template <typename T>
T* parser_allocate_node(Parser* parser, T value);

// ----- Expressions -----

std::pair<int64_t, bool> token_left_binding_power(Token_Kind kind);
std::pair<AST_Node_Expression, bool> parser_parse_null_denotation(Parser* parser);
std::pair<AST_Node_Expression, bool> parser_parse_expression(Parser* parser, int64_t minimum_power);
// The same two, read into `out`, where the expression is kept; they return the success flag.
bool parser_parse_null_denotation_into(Parser* parser, AST_Node_Expression* out);
bool parser_parse_expression_into(Parser* parser, int64_t minimum_power, AST_Node_Expression* out);
std::pair<Node_List<AST_Node_Expression>, bool> parser_parse_function_arguments(Parser* parser);

// ----- Dialogue text -----

std::pair<std::string_view, bool> parser_evaluate_dialogue_string(Parser* parser);

// ----- Statements of sorn blocks -----

std::pair<Statement_Sorn, bool> parser_parse_sorn_statement(Parser* parser);
// The same, read into `out`, where the statement is kept; returns the success flag.
bool parser_parse_sorn_statement_into(Parser* parser, Statement_Sorn* out);
std::pair<Node_List<AST_Node_Statement_Sorn_Dialogue_Option>, bool>
parser_parse_sorn_dialogue_options(Parser* parser);
std::pair<Node_List<AST_Node_Actor_Assignment_List_Value>, bool> parser_parse_assignment_list(
    Parser* parser);
std::pair<Node_List<Statement_Sorn>, bool> parser_parse_sorn_statements(Parser* parser);

// ----- Declarations -----

std::pair<AST_Node_Declaration, bool> parser_parse_declaration(Parser* parser);
std::pair<Node_List<std::string_view>, bool> parser_parse_function_parameter_types(Parser* parser);
std::pair<Node_List<AST_Node_Assignment_Member_Variable>, bool> parser_parse_actor_members(
    Parser* parser);
std::pair<AST_Node_Assignment_Member_Variable, bool> parser_parse_assignment_member_variable(
    Parser* parser);

// ----- Report -----

void parser_report_errors(const Parser* parser);

}  // namespace quillow

#include "quillow/parser/parser_allocate_node.inl"
