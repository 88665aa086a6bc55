// Expressions by precedence climbing: one token becomes the leftmost operand, then calls,
// indexing and binary operators attach for as long as they bind tighter than the caller asked.
#include <algorithm>
#include <array>
#include <memory>
#include <memory_resource>
#include <new>
#include <typeinfo>

#include "quillow/parser/parse_helpers.hpp"
#include "quillow/parser/parser.hpp"

namespace quillow {

namespace {

// The left binding power of every kind that can continue an expression; 0 means none.
constexpr std::array<int64_t, token_kind_count> left_binding_powers = [] {
    std::array<int64_t, token_kind_count> powers{};
    auto set = [&](Token_Kind kind, int64_t power) {
        powers[static_cast<std::size_t>(kind)] = power;
    };
    set(Token_Kind::Parentheses_Left, 50);  // call
    set(Token_Kind::Brace_Left, 50);        // indexing
    set(Token_Kind::Period, 40);
    set(Token_Kind::Star, 30);
    set(Token_Kind::Slash, 30);
    set(Token_Kind::Minus, 20);
    set(Token_Kind::Plus, 20);
    set(Token_Kind::Lesser_Than, 10);
    set(Token_Kind::Greater_Than, 10);
    set(Token_Kind::Greater_Than_Equal, 10);
    set(Token_Kind::Lesser_Than_Equal, 10);
    set(Token_Kind::Exclamation_Equal, 5);
    set(Token_Kind::Equal_Equal, 5);
    return powers;
}();

// Equal to the call and indexing power, so a prefix operator takes one null denotation and every
// operator after it, "(" and "[" included, applies to the whole prefix expression.
constexpr int64_t prefix_operand_power = 50;

constexpr std::string_view only_names_are_called = "Only a name can be called.";
constexpr std::string_view expected_expression = "Expected an expression.";
constexpr std::string_view expected_separator = "Expected ',' or ')' after an argument.";

// `count` empty expressions at their exact size in the node arena, behind the room for their
// count; no storage for none.
std::pair<Node_List<AST_Node_Expression>, bool> parser_allocate_expressions(Parser* parser,
                                                                            std::size_t count) {
    using List = Node_List<AST_Node_Expression>;
    static_assert(alignof(AST_Node_Expression) <= List::count_bytes);
    if (count == 0) return {{}, true};
    void* storage = nullptr;
    try {
        storage = parser->node_allocator->allocate(
            List::count_bytes + count * sizeof(AST_Node_Expression), alignof(AST_Node_Expression));
    } catch (const std::bad_alloc&) {
        parser_log_allocation_failure(typeid(AST_Node_Expression).name());
        return {{}, false};
    }
    auto* first = reinterpret_cast<AST_Node_Expression*>(static_cast<std::byte*>(storage) +
                                                         List::count_bytes);
    std::uninitialized_value_construct_n(first, count);
    return {List::adopt(first, count), true};
}

// Counts the elements of the list that opens at `opening` and of every list inside it.
void parser_walk_list(const std::pmr::vector<Token>& tokens, int64_t opening,
                      std::pmr::vector<Parser_List_Count>* counts,
                      std::pmr::vector<int64_t>* open) {
    for (auto at = static_cast<std::size_t>(opening); at < tokens.size(); ++at) {
        switch (tokens[at].kind) {
            case Token_Kind::Brace_Left:
                open->push_back(static_cast<int64_t>(counts->size()));
                counts->push_back({static_cast<int64_t>(at), 1});
                break;
            case Token_Kind::Parentheses_Left:
                open->push_back(-1);
                break;
            case Token_Kind::Parentheses_Right:
            case Token_Kind::Brace_Right:
                open->pop_back();
                break;
            case Token_Kind::Comma:
                if (open->back() >= 0) ++(*counts)[static_cast<std::size_t>(open->back())].count;
                break;
            default:
                break;
        }
        if (open->empty()) break;
    }
}

// The list's element count: one more than the commas that separate its own elements. "(" and
// "[" open a level, ")" and "]" close one whatever their kind, and a closing bracket at the list's
// own level (its "]") or the end of the tokens ends the list.
//   [ 1 , f ( 2 , 3 ) , [ 4 , 5 ] ]   counts 3
// The walk counts every list inside it as well, so that a nested list is not walked again: each
// token is read once, however deep the nesting. 0 when the walk finds no memory to keep its
// counts in; what it counted is then forgotten.
[[gnu::noinline]] int64_t parser_count_list_elements(Parser* parser) {
    const auto& tokens = parser->lexer->tokens;
    auto& counts = parser->list_counts;
    int64_t opening = parser->index - 1;
    auto known = std::lower_bound(
        counts.begin(), counts.end(), opening,
        [](const Parser_List_Count& list, int64_t token) { return list.token < token; });
    if (known != counts.end() && known->token == opening) return known->count;

    // The lists are met in token order, and this one lies after every list walked before.
    std::size_t walked = counts.size();
    alignas(int64_t) std::byte buffer[64 * sizeof(int64_t)];
    std::pmr::monotonic_buffer_resource room(buffer, sizeof buffer, parser->allocator);
    std::pmr::vector<int64_t> open(&room);  // the entry in `counts` of each open "[", -1 for "("
    try {
        parser_walk_list(tokens, opening, &counts, &open);
    } catch (const std::bad_alloc&) {
        counts.erase(counts.begin() + static_cast<std::ptrdiff_t>(walked), counts.end());
        return 0;
    }
    return counts[walked].count;
}

// list -> "[" expression { "," expression } "]"    (the "[" is consumed)
// The count walk decides how many elements are demanded, and so whether "," or "]" must follow
// each one. The elements are read into their slots.
bool parser_parse_list_literal(Parser* parser, AST_Node_Expression* out) {
    auto count = static_cast<std::size_t>(parser_count_list_elements(parser));
    if (count == 0) {
        parser_log_allocation_failure(typeid(AST_Node_Expression).name());
        return false;
    }
    auto [elements, allocated] = parser_allocate_expressions(parser, count);
    if (!allocated) return false;
    for (std::size_t slot = 0; slot < count; ++slot) {
        if (!parser_should_continue(parser)) return false;
        if (!parser_parse_expression_into(parser, 0, &elements[slot])) return false;
        bool last = slot + 1 == count;
        if (parser_demand(parser, last ? Token_Kind::Brace_Right : Token_Kind::Comma) == nullptr)
            return false;
    }
    *out = AST_Node_Expression_List{elements};
    return true;
}

// The slot that a call replaces: the expression itself when it is a name, or the name at the
// bottom of a chain of prefix operators ("!f(1)" negates the call). Null for any other callee.
AST_Node_Expression* callee_slot(AST_Node_Expression* left) {
    while (auto* unary = std::get_if<AST_Node_Unary_Expression*>(left)) {
        if (*unary == nullptr) return nullptr;
        left = &(*unary)->expression;
    }
    return std::holds_alternative<AST_Node_Identifier_Expression>(*left) ? left : nullptr;
}

// call -> name "(" arguments    (the "(" is consumed; `left` is what stands before it)
[[gnu::noinline]] bool parser_parse_call(Parser* parser, const Token* parenthesis,
                                         AST_Node_Expression* left) {
    AST_Node_Expression* slot = callee_slot(left);
    if (slot == nullptr) {
        parser_custom_error(parser, *parenthesis, only_names_are_called, Parser_Status::Weak_Error);
        return false;
    }
    std::string_view name = std::get<AST_Node_Identifier_Expression>(*slot).identifier;
    auto [arguments, arguments_ok] = parser_parse_function_arguments(parser);
    if (!arguments_ok) return false;
    *slot = AST_Node_Function_Call_Expression{name, arguments};
    return true;
}

// Whether the latest error names `token` already. A failed demand or dialogue piece leaves its
// token to the next step, often a new statement, which may not be able to go on there either:
//   Anna: "Hi" async    "async" is reported once, as what stands where the "{" is missing
//   f((a 2)             "2" is reported once, where the ")" of "(a" is missing
bool latest_error_names(const Parser* parser, const Token& token) {
    if (parser->errors.empty()) return false;
    const Parser_Error& latest = parser->errors.back();
    const Token* named = nullptr;
    if (const auto* missing = std::get_if<Parser_Error_Non_Expected_Token>(&latest))
        named = &missing->got;
    else if (const auto* custom = std::get_if<Parser_Error_Custom>(&latest))
        named = &custom->token;
    return named != nullptr && named->kind == token.kind && named->line == token.line &&
           named->column == token.column;
}

}  // namespace

std::pair<int64_t, bool> token_left_binding_power(Token_Kind kind) {
    int64_t power = left_binding_powers[static_cast<std::size_t>(kind)];
    return {power, power != 0};
}

// operand -> "(" expression ")" | list | ("-" | "+" | "!") operand
//          | Identifier | String_Literal | Number_Literal
// `out` is empty on failure.
bool parser_parse_null_denotation_into(Parser* parser, AST_Node_Expression* out) {
    *out = std::monostate{};
    const Token* token = parser_take(parser);
    if (token == nullptr) return false;
    switch (token->kind) {
        case Token_Kind::Parentheses_Left: {
            AST_Node_Expression inner;
            if (!parser_parse_expression_into(parser, 0, &inner)) return false;
            // A missing ")" is recorded and the parse goes on with the parenthesis node, unless
            // the script ended there.
            parser_demand(parser, Token_Kind::Parentheses_Right);
            if (parser->halted) return false;
            *out = parser_allocate_node(parser, AST_Node_Parenthesis_Expression{inner});
            return true;
        }
        case Token_Kind::Brace_Left:
            if (parser_parse_list_literal(parser, out)) return true;
            *out = std::monostate{};
            return false;
        case Token_Kind::Minus:
        case Token_Kind::Plus:
        case Token_Kind::Exclamation: {
            AST_Node_Expression operand;
            if (!parser_parse_expression_into(parser, prefix_operand_power, &operand)) return false;
            Unary_Expression_Type type =
                token->kind == Token_Kind::Minus  ? Unary_Expression_Type::Negation
                : token->kind == Token_Kind::Plus ? Unary_Expression_Type::Positive
                                                  : Unary_Expression_Type::Logical_Negation;
            *out = parser_allocate_node(parser, AST_Node_Unary_Expression{type, operand});
            return true;
        }
        case Token_Kind::Identifier:
            *out = AST_Node_Identifier_Expression{token_text(*token)};
            return true;
        case Token_Kind::String_Literal:
        case Token_Kind::Number_Literal:
            *out = AST_Node_Literal_Expression{token->value};
            return true;
        default:
            // The token stays consumed, so the statement around it goes on after it.
            if (!latest_error_names(parser, *token))
                parser_custom_error(parser, *token, expected_expression, Parser_Status::Weak_Error);
            return false;
    }
}

std::pair<AST_Node_Expression, bool> parser_parse_null_denotation(Parser* parser) {
    AST_Node_Expression operand;
    bool ok = parser_parse_null_denotation_into(parser, &operand);
    return {operand, ok};
}

// expression -> operand { "(" arguments | "[" expression "]" | binary_operator expression }
// where each operator binds tighter than `minimum_power`, and a binary operator's right side is
// parsed with its own power as the minimum (so equal powers associate to the left).
// On failure `out` holds the expression built before the failing step.
bool parser_parse_expression_into(Parser* parser, int64_t minimum_power, AST_Node_Expression* out) {
    Parser_Depth guard(parser);
    if (!guard.ok) {
        *out = std::monostate{};
        return false;
    }
    if (!parser_parse_null_denotation_into(parser, out)) return false;
    while (true) {
        const Token* next = parser_token_ahead(parser);
        if (next == nullptr) return !parser->halted;
        int64_t power = left_binding_powers[static_cast<std::size_t>(next->kind)];
        if (power <= minimum_power) return true;
        ++parser->index;
        if (next->kind == Token_Kind::Parentheses_Left) {
            if (!parser_parse_call(parser, next, out)) return false;
        } else if (next->kind == Token_Kind::Brace_Left) {
            AST_Node_Expression index;
            if (!parser_parse_expression_into(parser, 0, &index)) return false;
            if (parser_demand(parser, Token_Kind::Brace_Right) == nullptr) return false;
            *out = parser_allocate_node(parser, AST_Node_Array_Indexing_Expression{*out, index});
        } else {
            AST_Node_Expression right;
            if (!parser_parse_expression_into(parser, power, &right)) return false;
            *out =
                parser_allocate_node(parser, AST_Node_Binary_Expression{next->kind, *out, right});
        }
    }
}

std::pair<AST_Node_Expression, bool> parser_parse_expression(Parser* parser,
                                                             int64_t minimum_power) {
    AST_Node_Expression expression;
    bool ok = parser_parse_expression_into(parser, minimum_power, &expression);
    return {expression, ok};
}

// arguments -> ")" | expression { "," expression } ")"    (the "(" is consumed)
std::pair<Node_List<AST_Node_Expression>, bool> parser_parse_function_arguments(Parser* parser) {
    const Token* next = parser_need_token(parser);
    if (next == nullptr) return {{}, false};
    if (next->kind == Token_Kind::Parentheses_Right) {
        ++parser->index;
        return {{}, true};
    }
    Parser_List<AST_Node_Expression> arguments(parser);
    while (true) {
        if (!parser_should_continue(parser)) return {{}, false};
        AST_Node_Expression* argument = arguments.slot();
        AST_Node_Expression lost;
        if (!parser_parse_expression_into(parser, 0, argument != nullptr ? argument : &lost))
            return {{}, false};
        const Token* separator = parser_take(parser);
        if (separator == nullptr) return {{}, false};
        if (separator->kind == Token_Kind::Parentheses_Right) break;
        if (separator->kind != Token_Kind::Comma) {
            if (!latest_error_names(parser, *separator))
                parser_custom_error(parser, *separator, expected_separator,
                                    Parser_Status::Weak_Error);
            return {{}, false};
        }
    }
    Node_List<AST_Node_Expression> stored = arguments.store();
    return {stored, !stored.empty()};
}

}  // namespace quillow
