// The statements of sorn blocks: dialogue lines with their options, actions, flow commands,
// calls and assignments.
#include <cstring>
#include <new>

#include "quillow/lexer/line_id.hpp"
#include "quillow/parser/parse_helpers.hpp"
#include "quillow/parser/parser.hpp"

namespace quillow {

namespace {

using Dialogue_Option = AST_Node_Statement_Sorn_Dialogue_Option;

// A failed statement: no variant, and the line of its first token except where the error paths
// say 0.
bool failed_statement(Statement_Sorn* out, int64_t line) {
    out->statement = {};
    out->line = line;
    return false;
}

// A statement whose list lost its memory is still read, into a place of its own, to go on after
// it; out of line, so that the recursive steps keep no room for it on the stack.
[[gnu::cold, gnu::noinline]] bool parser_parse_lost_statement(Parser* parser) {
    Statement_Sorn lost;
    return parser_parse_sorn_statement_into(parser, &lost);
}

// Byte offset just past the last consumed token.
int64_t parser_current_end(const Parser* parser) {
    const Token& current = parser->lexer->tokens[static_cast<std::size_t>(parser->index - 1)];
    return token_end_offset(parser->lexer->source_code, current);
}

struct Line_ID_Read {
    uint64_t id = 0;
    bool written = false;
};

// line_id -> [ "#" { base62_digit } ]
// More than eight digits would decode to a wrong number, so such an ID fails the line.
std::pair<Line_ID_Read, bool> parser_parse_optional_line_id(Parser* parser) {
    const Token* next = parser_token_ahead(parser);
    if (next == nullptr || next->kind != Token_Kind::Line_ID) return {{}, true};
    ++parser->index;
    // Lexed IDs hold only base-62 digits, so only their length can make the decoding fail.
    auto [id, decoded] = base62_to_decimal(token_text(*next));
    if (!decoded) {
        parser_custom_error(parser, *next, "Line ID is longer than eight digits.",
                            Parser_Status::Weak_Error);
        return {{0, true}, false};
    }
    return {{id, true}, true};
}

bool parser_next_is_dialogue_piece(const Parser* parser) {
    const Token* next = parser_token_ahead(parser);
    return next != nullptr && (next->kind == Token_Kind::String_Literal ||
                               next->kind == Token_Kind::Comptime_Function);
}

// One buffer of exactly the joined size, from the parse's allocator. A text that cannot be had
// stays empty, as a compile-time result does.
std::string_view parser_join_texts(Parser* parser, std::span<const std::string_view> pieces,
                                   std::size_t size) {
    if (size == 0) return {};
    char* buffer = nullptr;
    try {
        buffer = static_cast<char*>(parser->allocator->allocate(size, 1));
    } catch (const std::bad_alloc&) {
        return {};
    }
    std::size_t at = 0;
    for (std::string_view piece : pieces) {
        if (piece.empty()) continue;
        std::memcpy(buffer + at, piece.data(), piece.size());
        at += piece.size();
    }
    return {buffer, size};
}

// dialogue_text -> piece { piece }
// piece         -> { comptime_name } string
// A text of one piece is the piece itself; only several pieces are copied, once, into a buffer.
[[gnu::noinline]] std::pair<std::string_view, bool> parser_parse_dialogue_text(Parser* parser) {
    auto [first, first_ok] = parser_evaluate_dialogue_string(parser);
    if (!first_ok) return {{}, false};
    if (!parser_next_is_dialogue_piece(parser)) return {first, true};

    Parser_List<std::string_view> pieces(parser);
    pieces.push_back(first);
    std::size_t size = first.size();
    while (parser_next_is_dialogue_piece(parser) && parser_should_continue(parser)) {
        auto [piece, ok] = parser_evaluate_dialogue_string(parser);
        if (!ok) return {{}, false};
        pieces.push_back(piece);
        size += piece.size();
    }
    // A lost piece loses the text, as memory for the joined text would.
    std::span<const std::string_view> gathered = pieces.items();
    return {parser_join_texts(parser, gathered, gathered.empty() ? 0 : size), true};
}

// dialogue -> actor ":" dialogue_text [ "if" expression ] [ line_id ] [ "{" options ]
// The order is fixed: a part out of order ends the dialogue and begins the next statement.
[[gnu::noinline]] bool parser_parse_dialogue(Parser* parser, const AST_Node_Actor& actor,
                                             int64_t line, Statement_Sorn* out) {
    auto& dialogue = out->statement.emplace<AST_Node_Statement_Sorn_Dialogue>();
    dialogue.actor = actor;
    auto [text, text_ok] = parser_parse_dialogue_text(parser);
    if (!text_ok) return failed_statement(out, line);
    dialogue.line = text;

    if (parser_next_is(parser, Token_Kind::Keyword_If)) {
        ++parser->index;
        if (!parser_parse_expression_into(parser, 0, &dialogue.condition))
            return failed_statement(out, line);
    }

    // The locale tool writes a missing ID here, right after the text and the condition.
    dialogue.id_site = parser_current_end(parser);
    auto [line_id, id_ok] = parser_parse_optional_line_id(parser);
    if (!id_ok) return failed_statement(out, line);
    dialogue.id = line_id.id;
    dialogue.has_line_id = line_id.written;

    const Token* next = parser_token_ahead(parser);
    if (next != nullptr && next->kind == Token_Kind::Curly_Left) {
        ++parser->index;
        auto [options, ok] = parser_parse_sorn_dialogue_options(parser);
        if (!ok) return failed_statement(out, line);
        dialogue.options = options;
    } else if (next != nullptr && next->kind == Token_Kind::Keyword_Async) {
        parser_demand(parser, Token_Kind::Curly_Left, "A dialogue can't be asynchronous.");
        return failed_statement(out, 0);
    }
    out->line = line;
    return true;
}

// action -> actor ":" name "(" arguments [ "for" expression ] [ "async" [ string ] ]
[[gnu::noinline]] bool parser_parse_action(Parser* parser, const AST_Node_Actor& actor,
                                           int64_t line, Statement_Sorn* out) {
    const Token* name = parser_take(parser);
    // A missing "(" is recorded, and the arguments are read from the token found.
    parser_demand(parser, Token_Kind::Parentheses_Left);
    if (parser->halted) return failed_statement(out, line);
    auto [arguments, arguments_ok] = parser_parse_function_arguments(parser);
    if (!arguments_ok) return failed_statement(out, line);

    AST_Node_Statement_Sorn_Action action;
    action.actor = actor;
    action.function = {token_text(*name), arguments};
    if (parser_next_is(parser, Token_Kind::Keyword_For)) {
        ++parser->index;
        if (!parser_parse_expression_into(parser, 0, &action.duration))
            return failed_statement(out, line);
    }
    if (parser_next_is(parser, Token_Kind::Keyword_Async)) {
        ++parser->index;
        Async_Action async;
        const Token* tag = parser_token_ahead(parser);
        if (tag != nullptr && tag->kind == Token_Kind::String_Literal) {
            ++parser->index;
            if (token_text(*tag).empty()) {
                parser_custom_error(parser, *tag,
                                    "Cannot assign empty tag for this asynchronous action",
                                    Parser_Status::Weak_Error);
                return failed_statement(out, 0);
            }
            async.tag = token_text(*tag);
        }
        action.async = async;
    }
    out->statement = action;
    out->line = line;
    return true;
}

// call_or_assignment -> expression [ assignment_operator expression ]
// Without an operator the expression must be a call. `first` is the statement's first token,
// which an invalid statement names.
[[gnu::noinline]] bool parser_parse_call_or_assignment(Parser* parser, const Token* first,
                                                       Statement_Sorn* out) {
    int64_t line = first->line;
    auto [left, left_ok] = parser_parse_expression(parser, 0);
    if (!left_ok) return failed_statement(out, line);

    const Token* operation = parser_token_ahead(parser);
    if (operation != nullptr && is_assignment_operator(operation->kind)) {
        ++parser->index;
        auto [right, right_ok] = parser_parse_expression(parser, 0);
        if (!right_ok) return failed_statement(out, line);
        out->statement = AST_Node_Assignment_Variable{operation->kind, left, right};
        out->line = line;
        return true;
    }
    if (const auto* call = std::get_if<AST_Node_Function_Call_Expression>(&left)) {
        out->statement = *call;
        out->line = line;
        return true;
    }
    parser_unexpected_token(parser, *first);
    return failed_statement(out, 0);
}

// actor_statement -> name [ "{" assignment_list ] ":" ( action | dialogue | call_or_assignment )
bool parser_parse_actor_statement(Parser* parser, const Token* name, const Token* second,
                                  Statement_Sorn* out) {
    int64_t line = name->line;
    parser->index += 2;
    AST_Node_Actor actor{token_text(*name), {}};
    if (second->kind == Token_Kind::Curly_Left) {
        auto [list, list_ok] = parser_parse_assignment_list(parser);
        if (!list_ok) return failed_statement(out, line);
        actor.assignment_list = list;
        if (parser_demand(parser, Token_Kind::Colon) == nullptr) return failed_statement(out, line);
    }

    const Token* next = parser_need_token(parser);
    if (next == nullptr) return failed_statement(out, line);
    switch (next->kind) {
        case Token_Kind::Identifier:
            return parser_parse_action(parser, actor, line, out);
        case Token_Kind::String_Literal:
        case Token_Kind::Comptime_Function:
            return parser_parse_dialogue(parser, actor, line, out);
        default:
            return parser_parse_call_or_assignment(parser, name, out);
    }
}

// if -> "if" expression ( "then" statement | statements )
[[gnu::noinline]] bool parser_parse_if(Parser* parser, int64_t line, Statement_Sorn* out) {
    ++parser->index;
    auto [condition, condition_ok] = parser_parse_expression(parser, 0);
    if (!condition_ok) return failed_statement(out, line);

    if (parser_next_is(parser, Token_Kind::Keyword_Then)) {
        ++parser->index;
        // The inner statement is read where it is kept; on failure the node stays unused.
        Statement_Sorn* inner = parser_allocate_node(parser, Statement_Sorn{});
        bool inner_ok = inner != nullptr ? parser_parse_sorn_statement_into(parser, inner)
                                         : parser_parse_lost_statement(parser);
        if (!inner_ok) return failed_statement(out, line);
        out->statement = AST_Node_Statement_If_Then{condition, inner};
        out->line = line;
        return true;
    }
    auto [statements, block_ok] = parser_parse_sorn_statements(parser);
    if (!block_ok) return failed_statement(out, line);
    out->statement = AST_Node_Statement_If{condition, statements};
    out->line = line;
    return true;
}

// jump -> "jump" name
bool parser_parse_jump(Parser* parser, int64_t line, Statement_Sorn* out) {
    ++parser->index;
    const Token* label = parser_demand(parser, Token_Kind::Identifier);
    if (label == nullptr) return failed_statement(out, line);
    out->statement = AST_Node_Statement_Command_Jump{token_text(*label)};
    out->line = line;
    return true;
}

// join -> "join" [ string { "," string } ]
[[gnu::noinline]] bool parser_parse_join(Parser* parser, int64_t line, Statement_Sorn* out) {
    ++parser->index;
    out->line = line;
    if (!parser_next_is(parser, Token_Kind::String_Literal)) {
        out->statement = AST_Node_Statement_Command_Join{};
        return true;
    }

    Parser_List<std::string_view> tags(parser);
    for (;;) {
        if (!parser_should_continue(parser)) return failed_statement(out, line);
        const Token* tag = parser_demand(parser, Token_Kind::String_Literal);
        if (tag == nullptr) return failed_statement(out, line);
        if (token_text(*tag).empty()) {
            parser_custom_error(parser, *tag, "Cannot join empty tags.", Parser_Status::Weak_Error);
            return failed_statement(out, 0);
        }
        tags.push_back(token_text(*tag));
        if (!parser_next_is(parser, Token_Kind::Comma)) break;
        ++parser->index;
    }
    out->statement = AST_Node_Statement_Command_Join{tags.store()};
    return true;
}

// wait -> "wait" expression
bool parser_parse_wait(Parser* parser, int64_t line, Statement_Sorn* out) {
    ++parser->index;
    auto [duration, ok] = parser_parse_expression(parser, 0);
    if (!ok) return failed_statement(out, line);
    out->statement = AST_Node_Statement_Command_Wait{duration};
    out->line = line;
    return true;
}

// option -> "->" [ "if" expression "then" ] string [ line_id ] { statement }
// An option's statements are not braced: they run up to the next "->" or the closing "}".
// The option is read into `out`, where it is kept; on failure what it holds is not looked at.
bool parser_parse_dialogue_option(Parser* parser, Dialogue_Option* out) {
    const Token* arrow = parser_demand(parser, Token_Kind::Arrow_Right);
    if (arrow == nullptr) return false;
    Dialogue_Option& option = *out;
    option.line_number = arrow->line;

    if (parser_next_is(parser, Token_Kind::Keyword_If)) {
        ++parser->index;
        if (!parser_parse_expression_into(parser, 0, &option.condition)) return false;
        if (parser_demand(parser, Token_Kind::Keyword_Then) == nullptr) return false;
    }

    const Token* text = parser_demand(parser, Token_Kind::String_Literal);
    if (text == nullptr) return false;
    option.line = token_text(*text);
    option.id_site = token_end_offset(parser->lexer->source_code, *text);
    auto [line_id, id_ok] = parser_parse_optional_line_id(parser);
    if (!id_ok) return false;
    option.id = line_id.id;
    option.has_line_id = line_id.written;

    Parser_List<Statement_Sorn> statements(parser);
    for (;;) {
        const Token* next = parser_need_token(parser);
        if (next == nullptr) return false;
        if (next->kind == Token_Kind::Curly_Right || next->kind == Token_Kind::Arrow_Right) break;
        if (!parser_should_continue(parser)) return false;
        Statement_Sorn* statement = statements.slot();
        if (!(statement != nullptr ? parser_parse_sorn_statement_into(parser, statement)
                                   : parser_parse_lost_statement(parser)))
            return false;
    }
    option.statements = statements.store();
    return true;
}

// An option whose list lost its memory is still read, into a place of its own, to go on after it.
[[gnu::cold, gnu::noinline]] bool parser_parse_lost_option(Parser* parser) {
    Dialogue_Option lost;
    return parser_parse_dialogue_option(parser, &lost);
}

}  // namespace

// statement -> actor_statement | if | jump | join | wait | exit | call_or_assignment
bool parser_parse_sorn_statement_into(Parser* parser, Statement_Sorn* out) {
    Parser_Depth depth(parser);
    if (!depth.ok) return failed_statement(out, 0);
    const Token* first = parser_need_token(parser);
    if (first == nullptr) return failed_statement(out, 0);
    // Without a second token the statement can only be a call or an assignment.
    const Token* second = parser_token_ahead(parser, 2);
    int64_t line = first->line;

    switch (first->kind) {
        case Token_Kind::Identifier:
            if (second != nullptr &&
                (second->kind == Token_Kind::Curly_Left || second->kind == Token_Kind::Colon))
                return parser_parse_actor_statement(parser, first, second, out);
            return parser_parse_call_or_assignment(parser, first, out);
        case Token_Kind::Keyword_If:
            return parser_parse_if(parser, line, out);
        case Token_Kind::Keyword_Jump:
            return parser_parse_jump(parser, line, out);
        case Token_Kind::Keyword_Exit:
            ++parser->index;
            out->statement = AST_Node_Statement_Command_Exit{};
            out->line = line;
            return true;
        case Token_Kind::Keyword_Join:
            return parser_parse_join(parser, line, out);
        case Token_Kind::Keyword_Wait:
            return parser_parse_wait(parser, line, out);
        default:
            return parser_parse_call_or_assignment(parser, first, out);
    }
}

std::pair<Statement_Sorn, bool> parser_parse_sorn_statement(Parser* parser) {
    Statement_Sorn statement;
    bool ok = parser_parse_sorn_statement_into(parser, &statement);
    return {statement, ok};
}

// options -> "}" | option { option } "}"
std::pair<Node_List<AST_Node_Statement_Sorn_Dialogue_Option>, bool>
parser_parse_sorn_dialogue_options(Parser* parser) {
    auto [empty, found] = parser_list_is_empty(parser);
    if (!found || empty) return {{}, found};

    Parser_List<Dialogue_Option> options(parser);
    while (parser_should_continue(parser)) {
        Dialogue_Option* option = options.slot();
        if (!(option != nullptr ? parser_parse_dialogue_option(parser, option)
                                : parser_parse_lost_option(parser)))
            return {{}, false};
        if (parser_next_is(parser, Token_Kind::Curly_Right)) {
            ++parser->index;
            return {options.store(), true};
        }
    }
    return {{}, false};
}

// assignment_list -> "}" | item { "," item } "}"
// item            -> name "=" expression | expression
std::pair<Node_List<AST_Node_Actor_Assignment_List_Value>, bool> parser_parse_assignment_list(
    Parser* parser) {
    auto [empty, found] = parser_list_is_empty(parser);
    if (!found || empty) return {{}, found};

    Parser_List<AST_Node_Actor_Assignment_List_Value> items(parser);
    while (parser_should_continue(parser)) {
        auto [name, has_name] = parser_peak(parser, 1);
        auto [equal, has_equal] = parser_peak(parser, 2);
        if (has_name && has_equal && name.kind == Token_Kind::Identifier &&
            equal.kind == Token_Kind::Equal) {
            parser_consume(parser, 2);
            auto [value, ok] = parser_parse_expression(parser, 0);
            if (!ok) return {{}, false};
            items.push_back(AST_Node_Assignment_Member_Variable{token_text(name), value});
        } else {
            auto [value, ok] = parser_parse_expression(parser, 0);
            if (!ok) return {{}, false};
            items.push_back(AST_Node_Actor_Assignment_List_Value(
                std::in_place_type<AST_Node_Expression>, value));
        }

        auto [separator, has_separator] = parser_consume(parser);
        if (!has_separator) return {{}, false};
        if (separator.kind == Token_Kind::Curly_Right) return {items.store(), true};
        if (separator.kind != Token_Kind::Comma) {
            parser_unexpected_token(parser, separator);
            return {{}, false};
        }
    }
    return {{}, false};
}

// statements -> "{" { statement } "}"
// A failed statement stays in the block as an empty one unless its error was strong.
std::pair<Node_List<Statement_Sorn>, bool> parser_parse_sorn_statements(Parser* parser) {
    if (parser_demand(parser, Token_Kind::Curly_Left) == nullptr) return {{}, false};
    auto [empty, found] = parser_list_is_empty(parser);
    if (!found || empty) return {{}, found};

    Parser_List<Statement_Sorn> statements(parser);
    while (parser_should_continue(parser)) {
        Statement_Sorn* statement = statements.slot();
        if (statement != nullptr)
            parser_parse_sorn_statement_into(parser, statement);
        else
            parser_parse_lost_statement(parser);
        if (parser->status == Parser_Status::Strong_Error) return {{}, false};
        if (parser_next_is(parser, Token_Kind::Curly_Right)) {
            ++parser->index;
            return {statements.store(), true};
        }
    }
    return {{}, false};
}

}  // namespace quillow
