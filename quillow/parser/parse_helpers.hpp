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

// The items of one list, built in place at the top of the region of its level, behind the room
// for their count, and kept there once stored; an empty list takes no storage. The lists inside
// an item are built one level up, so they never come between two items. When the region's block
// is full the items move once to a block twice as large as the last and at least twice their
// size (the old block is given back when this list was all it held): a busy level soon takes its
// memory in large blocks, which the tool's allocator maps in huge pages. When memory cannot be
// had the failure is logged like a node's and the list is stored empty.
template <typename T>
class Parser_List {
    static constexpr std::size_t count_bytes = Node_List<T>::count_bytes;
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= count_bytes);

public:
    explicit Parser_List(Parser* parser) : parser_(parser), level_(parser->open_lists++) {
        auto& regions = parser->list_regions;
        // A level below may have found no memory for its region, so this one can lie past the end.
        if (level_ >= regions.size()) {
            try {
                regions.resize(level_ + 1);
            } catch (const std::bad_alloc&) {
                lost_ = true;
                has_region_ = false;
                return;
            }
        }
        restore_ = regions[level_].top;
        base_ = (restore_ + count_bytes - 1) / count_bytes * count_bytes;
    }
    ~Parser_List() {
        --parser_->open_lists;
        if (has_region_ && !stored_) region().top = restore_;
    }
    Parser_List(const Parser_List&) = delete;
    Parser_List& operator=(const Parser_List&) = delete;

    // The next item, made empty where it stays; null once memory ran out, and the list is lost.
    T* slot() {
        if (lost_) return nullptr;
        Parser_List_Region& at = region();
        std::size_t end = base_ + count_bytes + (size_ + 1) * sizeof(T);
        if (end > at.capacity && !grow(at, end)) {
            lost_ = true;
            return nullptr;
        }
        return new (first(at) + size_++) T;
    }

    void push_back(const T& item) {
        if (T* room = slot()) new (room) T(item);
    }

    bool empty() const { return size_ == 0; }

    // Empty once an item was lost, as the stored list is.
    std::span<const T> items() {
        if (lost_ || size_ == 0) return {};
        return {first(region()), size_};
    }

    Node_List<T> store() {
        if (lost_) parser_log_allocation_failure(typeid(T).name());
        if (lost_ || size_ == 0) return {};
        Parser_List_Region& at = region();
        at.top = base_ + count_bytes + size_ * sizeof(T);
        stored_ = true;
        return Node_List<T>::adopt(first(at), size_);
    }

private:
    static constexpr std::size_t first_block = 1024;

    Parser_List_Region& region() const { return parser_->list_regions[level_]; }
    T* first(const Parser_List_Region& at) const {
        return reinterpret_cast<T*>(at.block + base_ + count_bytes);
    }

    [[gnu::noinline]] bool grow(Parser_List_Region& at, std::size_t end) {
        std::size_t used = end - base_;
        std::size_t capacity = std::max({2 * used, 2 * at.capacity, first_block});
        std::byte* block = nullptr;
        try {
            block = static_cast<std::byte*>(parser_->allocator->allocate(capacity, 16));
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (size_ != 0) std::memcpy(block + count_bytes, first(at), size_ * sizeof(T));
        if (at.block != nullptr && restore_ == 0 && base_ == 0)
            parser_->allocator->deallocate(at.block, at.capacity, 16);
        at = {block, capacity, 0};
        restore_ = 0;
        base_ = 0;
        return true;
    }

    Parser* parser_;
    std::size_t level_;
    std::size_t restore_ = 0;  // the region's top before this list
    std::size_t base_ = 0;     // where this list's count goes; its items follow
    std::size_t size_ = 0;
    bool lost_ = false;
    bool stored_ = false;
    bool has_region_ = true;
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
inline bool parser_next_is(const Parser* parser, Token_Kind kind) {
    const Token* next = parser_token_ahead(parser);
    return next != nullptr && next->kind == kind;
}

// Before the items of a list that "}" closes: whether the list is empty, its "}" then consumed,
// and whether a token was left (the end of the tokens records its error).
inline std::pair<bool, bool> parser_list_is_empty(Parser* parser) {
    const Token* next = parser_need_token(parser);
    if (next == nullptr) return {false, false};
    if (next->kind != Token_Kind::Curly_Right) return {false, true};
    ++parser->index;
    return {true, true};
}

}  // namespace quillow
