// The one walk of the syntax tree that stamping and export both take.
#pragma once

#include <span>
#include <variant>

#include "quillow/parser/ast.hpp"

namespace quillow_locale_generator {

// Visits, in walk order, every dialogue and option the tool reaches: the dialogues among the
// statements of each sorn block, entering `if` and `if`-`then` at any depth (inside options too),
// each dialogue followed by its options and each option by what its own statements hold. `visit`
// is called with a dialogue or an option; both carry `id`, `line`, `id_site` and `has_line_id`.
// Walk order is source order, since the tree keeps its statements in the order they were read.
template <typename Visit>
void walk_sorn_statement(const quillow::Statement_Sorn& statement, Visit& visit) {
    const auto& node = statement.statement;
    if (const auto* dialogue = std::get_if<quillow::AST_Node_Statement_Sorn_Dialogue>(&node)) {
        visit(*dialogue);
        for (const quillow::AST_Node_Statement_Sorn_Dialogue_Option& option : dialogue->options) {
            visit(option);
            for (const quillow::Statement_Sorn& inner : option.statements)
                walk_sorn_statement(inner, visit);
        }
    } else if (const auto* block = std::get_if<quillow::AST_Node_Statement_If>(&node)) {
        for (const quillow::Statement_Sorn& inner : block->statements)
            walk_sorn_statement(inner, visit);
    } else if (const auto* if_then = std::get_if<quillow::AST_Node_Statement_If_Then>(&node)) {
        if (if_then->statement != nullptr) walk_sorn_statement(*if_then->statement, visit);
    }
}

template <typename Visit>
void walk_dialogues(std::span<const quillow::AST_Node_Declaration> declarations, Visit&& visit) {
    for (const quillow::AST_Node_Declaration& declaration : declarations) {
        const auto* sorn = std::get_if<quillow::AST_Node_Assignment_Sorn>(&declaration);
        if (sorn == nullptr) continue;
        for (const quillow::Statement_Sorn& statement : sorn->statements)
            walk_sorn_statement(statement, visit);
    }
}

}  // namespace quillow_locale_generator
