// The top level of a script: variables, enumerations, function signatures, actors, assignments
// and sorn blocks. Declarations have no terminator: each ends where its grammar ends.
#include <optional>
#include <tuple>

#include "quillow/parser/parse_helpers.hpp"
#include "quillow/parser/parser.hpp"

namespace quillow {

namespace {

using Declaration_Result = std::pair<AST_Node_Declaration, bool>;

// The loop in parser_parse_declarations reads the parser's status and ignores the bool, so a
// failing path must already have recorded its error. With the status still Ok, this empty
// declaration would be kept in the tree.
Declaration_Result failed_declaration() {
    return {AST_Node_Declaration{}, false};
}

// Every keyword form begins with its keyword and the declared name.
std::pair<std::string_view, bool> parser_parse_keyword_and_name(Parser* parser) {
    // The result can be ignored because parser_parse_declaration has already looked at this token
    // and left it in place.
    parser_consume(parser);
    auto [name, ok] = parser_expect(parser, Token_Kind::Identifier);
    return {token_text(name), ok};
}

// variable -> "var" name "=" expression
Declaration_Result parser_parse_variable_declaration(Parser* parser) {
    auto [name, name_ok] = parser_parse_keyword_and_name(parser);
    if (!name_ok) return failed_declaration();
    if (parser_demand(parser, Token_Kind::Equal) == nullptr) return failed_declaration();
    // A minimum power of 0 takes every operator that has a binding power and stops before the
    // first token without one. In `var a = 1 + 2 var b = 3` the value is `1 + 2`, because the
    // second `var` has no power, and that is what ends the declaration.
    auto [value, ok] = parser_parse_expression(parser, 0);
    if (!ok) return failed_declaration();
    return {AST_Node_Declaration_Variable{name, value}, true};
}

// enum  -> "enum" name "{" [ field { "," field } ] "}"
// field -> name [ "=" expression ]
Declaration_Result parser_parse_enum_declaration(Parser* parser) {
    // For `{ A, B = 2 }`, A is followed by "," and stored without a value. B is followed by "=",
    // so its expression is read and a second separator, "}", is taken, which ends the list. A ","
    // must be followed by another field name, so `{ A, }` fails, unlike the member list of an
    // actor.
    auto [name, name_ok] = parser_parse_keyword_and_name(parser);
    if (!name_ok) return failed_declaration();
    if (parser_demand(parser, Token_Kind::Curly_Left) == nullptr) return failed_declaration();
    auto [empty, found] = parser_list_is_empty(parser);
    if (!found) return failed_declaration();
    if (empty) return {AST_Node_Assignment_Enum{name, {}}, true};

    Parser_List<Enum_Field> fields(parser);
    while (parser_should_continue(parser)) {
        auto [field_name, field_ok] = parser_expect(parser, Token_Kind::Identifier);
        if (!field_ok) return failed_declaration();
        // An absent value stays nullopt; no number is worked out for the field here.
        Enum_Field field{token_text(field_name), std::nullopt};

        // This token is taken before its kind is known: it may be "=" as well as the separator
        // itself.
        auto [separator, has_separator] = parser_consume(parser);
        if (!has_separator) return failed_declaration();
        if (separator.kind == Token_Kind::Equal) {
            auto [value, ok] = parser_parse_expression(parser, 0);
            if (!ok) return failed_declaration();
            field.pre_assigned_expr = value;
            // Overwrites the "=" with the token behind the value, so the checks below treat fields
            // with and without a value alike.
            std::tie(separator, has_separator) = parser_consume(parser);
            if (!has_separator) return failed_declaration();
        }
        fields.push_back(field);

        if (separator.kind == Token_Kind::Curly_Right)
            return {AST_Node_Assignment_Enum{name, fields.store()}, true};
        if (separator.kind != Token_Kind::Comma) {
            parser_unexpected_token(parser, separator);
            return failed_declaration();
        }
    }
    // Reached only when parser_should_continue turns false before a "}" was met.
    return failed_declaration();
}

// function -> "function" name parameter_types
Declaration_Result parser_parse_function_declaration(Parser* parser) {
    auto [name, name_ok] = parser_parse_keyword_and_name(parser);
    if (!name_ok) return failed_declaration();
    // Only the signature is read: the declaration is complete at the closing parenthesis, and no
    // body follows.
    auto [parameter_types, ok] = parser_parse_function_parameter_types(parser);
    if (!ok) return failed_declaration();
    return {AST_Node_Assignment_Function{name, parameter_types}, true};
}

// actor -> "actor" name actor_members
Declaration_Result parser_parse_actor_declaration(Parser* parser) {
    auto [name, name_ok] = parser_parse_keyword_and_name(parser);
    if (!name_ok) return failed_declaration();
    auto [members, ok] = parser_parse_actor_members(parser);
    if (!ok) return failed_declaration();
    return {AST_Node_Assignment_Actor{name, members}, true};
}

// sorn -> "sorn" name statements
Declaration_Result parser_parse_sorn_declaration(Parser* parser) {
    auto [name, name_ok] = parser_parse_keyword_and_name(parser);
    if (!name_ok) return failed_declaration();
    auto [statements, ok] = parser_parse_sorn_statements(parser);
    if (!ok) return failed_declaration();
    return {AST_Node_Assignment_Sorn{name, statements}, true};
}

// assignment -> expression assignment_operator expression
// The left side is any expression that begins with a name; nothing checks that it can be
// assigned to. A lone expression, a call included, cannot stand at the top level.
Declaration_Result parser_parse_assignment_declaration(Parser* parser) {
    // "=" has no binding power, so the left side ends in front of it. In `a.b = 1 + 2` the period
    // (40) is taken into the left expression, and "=" is left for the next step.
    auto [left, left_ok] = parser_parse_expression(parser, 0);
    if (!left_ok) return failed_declaration();
    auto [operation, has_operation] = parser_consume(parser);
    if (!has_operation) return failed_declaration();
    if (!is_assignment_operator(operation.kind)) {
        parser_unexpected_token(parser, operation);
        return failed_declaration();
    }
    // Also stops before a further "=", so assignments do not chain: `a = b = c` ends after `a =
    // b`, and the next declaration would have to begin with "=", which no form does.
    auto [right, right_ok] = parser_parse_expression(parser, 0);
    if (!right_ok) return failed_declaration();
    // The operator's kind is kept as written; a compound assignment is not expanded into a plain
    // one here.
    return {AST_Node_Assignment_Variable{operation.kind, left, right}, true};
}

}  // namespace

// declaration -> variable | enum | function | actor | sorn | assignment
std::pair<AST_Node_Declaration, bool> parser_parse_declaration(Parser* parser) {
    // Only looks at the token. The keyword forms consume it themselves, and an assignment needs it
    // as the first operand of its left side.
    auto [first, found] = parser_need(parser);
    if (!found) return failed_declaration();
    switch (first.kind) {
        case Token_Kind::Keyword_Var:
            return parser_parse_variable_declaration(parser);
        case Token_Kind::Keyword_Enum:
            return parser_parse_enum_declaration(parser);
        case Token_Kind::Keyword_Function:
            return parser_parse_function_declaration(parser);
        case Token_Kind::Keyword_Actor:
            return parser_parse_actor_declaration(parser);
        case Token_Kind::Keyword_Sorn:
            return parser_parse_sorn_declaration(parser);
        // A name is the only way into an assignment, so one that starts with "(" or "-" is
        // rejected here, although the expression parser could read it.
        case Token_Kind::Identifier:
            return parser_parse_assignment_declaration(parser);
        default:
            parser_unexpected_token(parser, first);
            return failed_declaration();
    }
}

// parameter_types -> "(" [ name { "," name } ] ")"
std::pair<Node_List<std::string_view>, bool> parser_parse_function_parameter_types(Parser* parser) {
    if (parser_demand(parser, Token_Kind::Parentheses_Left) == nullptr) return {{}, false};
    // The end of the script is acceptable only at this point: `function f(` succeeds, while
    // `function f(a` fails in the loop below.
    auto [next, found] = parser_peak(parser, 1);
    // A script that ends right after the "(" leaves a signature without parameters.
    if (!found) return {{}, true};
    if (next.kind == Token_Kind::Parentheses_Right) {
        parser_consume(parser);
        return {{}, true};
    }

    Parser_List<std::string_view> types(parser);
    while (parser_should_continue(parser)) {
        auto [type, type_ok] = parser_expect(parser, Token_Kind::Identifier);
        if (!type_ok) return {{}, false};
        types.push_back(token_text(type));
        // Looks before taking, so that a token which is neither ")" nor "," is still in place for
        // the demand below to report. In `(a b)` that is `b`. After a comma a name is required, so
        // `(a,)` fails.
        auto [after, has_after] = parser_need(parser);
        if (!has_after) return {{}, false};
        if (after.kind == Token_Kind::Parentheses_Right) {
            parser_consume(parser);
            return {types.store(), true};
        }
        if (parser_demand(parser, Token_Kind::Comma) == nullptr) return {{}, false};
    }
    return {{}, false};
}

// actor_members -> "{" { member [ "," ] } "}"
// Commas between members are optional, and one may stand before the "}".
std::pair<Node_List<AST_Node_Assignment_Member_Variable>, bool> parser_parse_actor_members(
    Parser* parser) {
    if (parser_demand(parser, Token_Kind::Curly_Left) == nullptr) return {{}, false};
    auto [empty, found] = parser_list_is_empty(parser);
    // One return covers two outcomes: the script ending here gives false, and an empty list gives
    // true with no members.
    if (!found || empty) return {{}, found};

    Parser_List<AST_Node_Assignment_Member_Variable> members(parser);
    // In `{ a = 1 b = 2, }` the first value stops at `b`, since a name cannot continue an
    // expression, and the loop goes straight on to the next member. After `2` the comma is taken
    // and the "}" ends the list. Any other token, a second comma included, reaches the next member
    // and fails there as a missing name.
    while (parser_should_continue(parser)) {
        auto [member, ok] = parser_parse_assignment_member_variable(parser);
        if (!ok) return {{}, false};
        members.push_back(member);

        auto [after, has_after] = parser_need(parser);
        if (!has_after) return {{}, false};
        if (after.kind == Token_Kind::Comma) {
            parser_consume(parser);
            // `after` must be read again once the comma is gone; otherwise the "}" behind a
            // trailing comma would be taken for the start of a member.
            std::tie(after, has_after) = parser_need(parser);
            if (!has_after) return {{}, false};
        }
        if (after.kind == Token_Kind::Curly_Right) {
            parser_consume(parser);
            return {members.store(), true};
        }
    }
    return {{}, false};
}

// member -> name "=" expression
std::pair<AST_Node_Assignment_Member_Variable, bool> parser_parse_assignment_member_variable(
    Parser* parser) {
    // The target is a single name, not an expression as in a top-level assignment, so `a.b = 1`
    // fails at the period.
    auto [name, name_ok] = parser_expect(parser, Token_Kind::Identifier);
    if (!name_ok) return {{}, false};
    if (parser_demand(parser, Token_Kind::Equal) == nullptr) return {{}, false};
    auto [value, ok] = parser_parse_expression(parser, 0);
    if (!ok) return {{}, false};
    return {{token_text(name), value}, true};
}

}  // namespace quillow
