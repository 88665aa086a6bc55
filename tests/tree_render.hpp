// Compact renderings of statements and declarations for the parser's tests, e.g.
//   3: Dialogue a{x = 1} "Hi" if ok #1a -> @4 "Yes" { 5: Exit }
// and the outcome of one parse step over a small script.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "tests/parser_test_support.hpp"

namespace quillow::test {

// Turns parsed statements and declarations into compact strings, and gathers what a parse step
// left in its parser into a record that is compared field by field with a row of expected values.
// The renderers build new strings and leave the nodes unchanged. This function is declared before
// its definition because rendering is recursive: a statement renders its body, and bodies with
// nested blocks or options come back here for each inner statement. The parser is read only after
// its step has run, so the outcome must be taken before anything else advances that parser.
inline std::string render_statement(const Statement_Sorn& statement);

inline std::string render_statements(std::span<const Statement_Sorn> statements) {
    if (statements.empty()) return "{}";
    std::string out = "{ ";
    for (std::size_t i = 0; i < statements.size(); ++i) {
        if (i > 0) out += "; ";
        out += render_statement(statements[i]);
    }
    return out + " }";
}

// Nothing is escaped: a quote or backslash inside the text appears as it is, and expected strings
// must hold it that way.
inline std::string render_text(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// name, or name{item, item} when the actor has an assignment list
inline std::string render_actor(const AST_Node_Actor& actor) {
    std::string out(actor.identifier);
    if (actor.assignment_list.empty()) return out;
    out += "{";
    for (std::size_t i = 0; i < actor.assignment_list.size(); ++i) {
        if (i > 0) out += ", ";
        const auto& item = actor.assignment_list[i];
        // get_if returns null when the item holds another alternative, so whatever is neither a
        // member assignment nor an expression ends up as "<empty>".
        if (const auto* member = std::get_if<AST_Node_Assignment_Member_Variable>(&item))
            out += std::string(member->identifier) + " = " + render_expression(member->expression);
        else if (const auto* value = std::get_if<AST_Node_Expression>(&item))
            out += render_expression(*value);
        else
            out += "<empty>";
    }
    return out + "}";
}

// " if <condition>" when there is one, " #<id>" when a line ID was written
inline std::string render_condition_and_id(const AST_Node_Expression& condition, bool has_line_id,
                                           uint64_t id) {
    std::string out;
    if (!std::holds_alternative<std::monostate>(condition))
        out += " if " + render_expression(condition);
    // The flag decides, not the value, so a written ID of 0 still shows as " #0". The number is
    // printed in decimal.
    if (has_line_id) out += " #" + std::to_string(id);
    return out;
}

inline std::string render_option(const AST_Node_Statement_Sorn_Dialogue_Option& option) {
    std::string out = "-> @" + std::to_string(option.line_number) + " " + render_text(option.line);
    out += render_condition_and_id(option.condition, option.has_line_id, option.id);
    // An option without statements adds nothing here, where render_statements alone would add
    // "{}".
    if (!option.statements.empty()) out += " " + render_statements(option.statements);
    return out;
}

// std::visit needs an overload that accepts each alternative of the variant, so a new statement
// type that no overload here takes stops the build instead of being skipped at run time.
inline std::string render_statement_body(const AST_Node_Statement_Sorn& statement) {
    struct Renderer {
        std::string operator()(std::monostate) const { return "<empty>"; }
        std::string operator()(const AST_Node_Function_Call_Expression& call) const {
            // The call is copied into the expression variant, since render_expression does the
            // rendering of calls.
            return render_expression(AST_Node_Expression{call});
        }
        std::string operator()(const AST_Node_Assignment_Variable& node) const {
            return "Assign " + std::string(kind_identifier(node.operation)) + "(" +
                   render_expression(node.left) + ", " + render_expression(node.right) + ")";
        }
        std::string operator()(const AST_Node_Statement_Sorn_Dialogue& node) const {
            std::string out = "Dialogue " + render_actor(node.actor) + " " + render_text(node.line);
            out += render_condition_and_id(node.condition, node.has_line_id, node.id);
            for (const auto& option : node.options)
                out += " " + render_option(option);
            return out;
        }
        std::string operator()(const AST_Node_Statement_Sorn_Action& node) const {
            // The call is spelled out by hand so that the actor and a dot come before the
            // function, as in "Action a.f(1)".
            std::string out = "Action " + render_actor(node.actor) + "." +
                              std::string(node.function.identifier) + "(" +
                              render_expressions(node.function.arguments) + ")";
            if (!std::holds_alternative<std::monostate>(node.duration))
                out += " for " + render_expression(node.duration);
            if (node.async) {
                out += " async";
                // The tag is optional within the optional async part: without one the text ends in
                // " async", with one it ends in " async "t"".
                if (node.async->tag) out += " " + render_text(*node.async->tag);
            }
            return out;
        }
        std::string operator()(const AST_Node_Statement_If& node) const {
            return "If " + render_expression(node.condition) + " " +
                   render_statements(node.statements);
        }
        std::string operator()(const AST_Node_Statement_If_Then& node) const {
            // The single inner statement is held by pointer; a null one is shown as "<null>"
            // instead of being dereferenced. A present one carries its own line number, as in "If
            // ok then 3: Exit".
            return "If " + render_expression(node.condition) + " then " +
                   (node.statement != nullptr ? render_statement(*node.statement) : "<null>");
        }
        std::string operator()(const AST_Node_Statement_Command_Jump& node) const {
            return "Jump " + std::string(node.label);
        }
        std::string operator()(const AST_Node_Statement_Command_Join& node) const {
            std::string out = "Join";
            for (std::string_view tag : node.tags)
                out += " " + render_text(tag);
            return out;
        }
        std::string operator()(const AST_Node_Statement_Command_Exit&) const { return "Exit"; }
        std::string operator()(const AST_Node_Statement_Command_Wait& node) const {
            return "Wait " + render_expression(node.duration);
        }
    };
    return std::visit(Renderer{}, statement);
}

// "<line>: <statement>"
inline std::string render_statement(const Statement_Sorn& statement) {
    return std::to_string(statement.line) + ": " + render_statement_body(statement.statement);
}

// Works like render_statement_body, but a declaration gets no line prefix; only the statements
// inside a Sorn body show their lines.
inline std::string render_declaration(const AST_Node_Declaration& declaration) {
    struct Renderer {
        std::string operator()(std::monostate) const { return "<empty>"; }
        std::string operator()(const AST_Node_Declaration_Variable& node) const {
            return "Var " + std::string(node.identifier) + " = " +
                   render_expression(node.expression);
        }
        std::string operator()(const AST_Node_Assignment_Enum& node) const {
            std::string out = "Enum " + std::string(node.identifier) + " {";
            for (std::size_t i = 0; i < node.fields.size(); ++i) {
                out += i > 0 ? ", " : "";
                out += node.fields[i].identifier;
                // Only a field with an expression of its own shows a value, so the result can read
                // "Enum E {A = 1, B}".
                if (node.fields[i].pre_assigned_expr)
                    out += " = " + render_expression(*node.fields[i].pre_assigned_expr);
            }
            return out + "}";
        }
        std::string operator()(const AST_Node_Assignment_Function& node) const {
            std::string out = "Function " + std::string(node.identifier) + "(";
            for (std::size_t i = 0; i < node.parameter_types.size(); ++i) {
                out += i > 0 ? ", " : "";
                out += node.parameter_types[i];
            }
            return out + ")";
        }
        std::string operator()(const AST_Node_Assignment_Variable& node) const {
            return "Assign " + std::string(kind_identifier(node.operation)) + "(" +
                   render_expression(node.left) + ", " + render_expression(node.right) + ")";
        }
        std::string operator()(const AST_Node_Assignment_Actor& node) const {
            std::string out = "Actor " + std::string(node.identifier) + " {";
            for (std::size_t i = 0; i < node.members.size(); ++i) {
                out += i > 0 ? ", " : "";
                out += std::string(node.members[i].identifier) + " = " +
                       render_expression(node.members[i].expression);
            }
            return out + "}";
        }
        std::string operator()(const AST_Node_Assignment_Sorn& node) const {
            return "Sorn " + std::string(node.identifier) + " " +
                   render_statements(node.statements);
        }
    };
    return std::visit(Renderer{}, declaration);
}

// What one parse step left behind: its result, the errors with the final status, and the token
// that comes next ("end" when none is left).
struct Step_Outcome {
    std::string result;
    // Given by the caller and kept apart from the status, so a test can check both.
    bool ok = false;
    std::string errors;
    Parser_Status status = Parser_Status::Ok;
    std::string next;
};

inline std::string render_next_token(Parser* parser) {
    auto [next, found] = parser_peak(parser, 1);
    return found ? render_token(next) : "end";
}

// The outcome of a step whose rendered result is `result`, read off the parser it left.
inline Step_Outcome step_outcome(Parser* parser, std::string result, bool ok) {
    // Braced members are initialised left to right, so errors and status are read before the peek
    // at the next token and cannot show anything that peek might change.
    return {std::move(result), ok, render_errors(parser), parser->status,
            render_next_token(parser)};
}

inline std::string_view status_name(Parser_Status status) {
    switch (status) {
        case Parser_Status::Ok:
            return "Ok";
        case Parser_Status::Weak_Error:
            return "Weak_Error";
        case Parser_Status::Strong_Error:
            return "Strong_Error";
    }
    // Reached only by a value without a case above. Two such values would compare equal as "?", so
    // a new status needs its own case.
    return "?";
}

// One row of a table of parse-step cases: the script, the rendered result, and what the step
// leaves behind.
struct Case {
    // The views own nothing: the text behind them, usually literals, must outlive the row.
    std::string_view script;
    std::string_view result;
    // With the defaults from here on, a row of just script and result expects success, no errors
    // and no token left.
    bool ok = true;
    std::string_view errors = "";
    Parser_Status status = Parser_Status::Ok;
    std::string_view next = "end";
};

inline void expect_outcome(const Case& c, const Step_Outcome& outcome) {
    // Adds the script to each failure message below, which tells the rows of a table apart.
    SCOPED_TRACE(c.script);
    // EXPECT rather than ASSERT lets the later fields be compared and reported even when this one
    // differs.
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.ok, c.ok);
    EXPECT_EQ(outcome.errors, c.errors);
    // Compared by name so that a failure prints "Weak_Error" and not a bare enum value.
    EXPECT_EQ(status_name(outcome.status), status_name(c.status));
    EXPECT_EQ(outcome.next, c.next);
}

}  // namespace quillow::test
