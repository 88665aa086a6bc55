// Small pieces shared by the statement and declaration parsers.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "quillow/parser/parser.hpp"

namespace quillow {

// The items of one list, gathered on the parser's scratch room while it is read and stored once,
// at its exact size, in the node arena; an empty list takes no storage. Lists nested inside it
// gather after its items and are gone before its next item comes, so one room serves all depths.
// When memory cannot be had the failure is logged like a node's and the list is stored empty.
template <typename T>
class Parser_List {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= alignof(Parser_Scratch_Unit));

public:
    explicit Parser_List(Parser* parser)
        : parser_(parser), scratch_(&parser->scratch), restore_(scratch_->used) {
        constexpr std::size_t unit = sizeof(Parser_Scratch_Unit);
        start_ = (restore_ + unit - 1) / unit * unit;
        scratch_->used = start_;
    }
    ~Parser_List() { scratch_->used = restore_; }
    Parser_List(const Parser_List&) = delete;
    Parser_List& operator=(const Parser_List&) = delete;

    void push_back(const T& item) {
        std::size_t end = scratch_->used + sizeof(T);
        std::size_t units = (end + sizeof(Parser_Scratch_Unit) - 1) / sizeof(Parser_Scratch_Unit);
        if (units > scratch_->units.size()) {
            try {
                scratch_->units.resize(std::max(units, 2 * scratch_->units.size()));
            } catch (const std::bad_alloc&) {
                lost_ = true;
                return;
            }
        }
        std::memcpy(bytes() + scratch_->used, &item, sizeof(T));
        scratch_->used = end;
        ++size_;
    }

    bool empty() const { return size_ == 0; }

    // Valid until the next item of this or another list is gathered. Empty once an item was
    // lost, as the stored list is.
    std::span<const T> items() const {
        if (lost_ || size_ == 0) return {};
        return {reinterpret_cast<const T*>(bytes() + start_), size_};
    }

    std::span<T> store() {
        if (lost_) parser_log_allocation_failure(typeid(T).name());
        if (lost_ || size_ == 0) return {};
        void* storage = nullptr;
        try {
            storage = parser_->node_allocator->allocate(size_ * sizeof(T), alignof(T));
        } catch (const std::bad_alloc&) {
            parser_log_allocation_failure(typeid(T).name());
            return {};
        }
        std::memcpy(storage, bytes() + start_, size_ * sizeof(T));
        return {static_cast<T*>(storage), size_};
    }

private:
    std::byte* bytes() const { return scratch_->units.data()->bytes; }

    Parser* parser_;
    Parser_Scratch* scratch_;
    std::size_t restore_;  // the room in use before this list
    std::size_t start_;    // this list's first item, aligned
    std::size_t size_ = 0;
    bool lost_ = false;
};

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
