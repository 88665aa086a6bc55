// Small pieces shared by the statement and declaration parsers.
#pragma once

#include <memory>
#include <new>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "quillow/parser/parser.hpp"

namespace quillow {

// Lists are gathered in a temporary vector and stored once, at their exact size, in the node
// arena; an empty list takes no storage. When the arena cannot give the storage the failure is
// logged like a node's and the list stays empty.
template <typename T>
std::span<T> parser_store_list(Parser* parser, const std::pmr::vector<T>& items) {
    if (items.empty()) return {};
    void* storage = nullptr;
    try {
        storage = parser->node_allocator->allocate(items.size() * sizeof(T), alignof(T));
    } catch (const std::bad_alloc&) {
        parser_log_allocation_failure(typeid(T).name());
        return {};
    }
    T* first = static_cast<T*>(storage);
    std::uninitialized_copy(items.begin(), items.end(), first);
    return {first, items.size()};
}

// The text of a name, string literal or line ID token; empty for any other token.
inline std::string_view token_text(const Token& token) {
    const auto* text = std::get_if<std::string_view>(&token.value);
    return text != nullptr ? *text : std::string_view{};
}

inline bool is_assignment_operator(Token_Kind kind) {
    switch (kind) {
        case Token_Kind::Equal:
        case Token_Kind::Plus_Equal:
        case Token_Kind::Minus_Equal:
        case Token_Kind::Star_Equal:
        case Token_Kind::Slash_Equal:
            return true;
        default:
            return false;
    }
}

// Whether the next token is of `kind`; no token left means it is not.
inline bool parser_next_is(Parser* parser, Token_Kind kind) {
    auto [next, found] = parser_peak(parser, 1);
    return found && next.kind == kind;
}

// Before the items of a list that "}" closes: whether the list is empty, its "}" then consumed,
// and whether a token was left (the end of the tokens records its error).
inline std::pair<bool, bool> parser_list_is_empty(Parser* parser) {
    auto [next, found] = parser_need(parser);
    if (!found) return {false, false};
    if (next.kind != Token_Kind::Curly_Right) return {false, true};
    parser_consume(parser);
    return {true, true};
}

}  // namespace quillow
