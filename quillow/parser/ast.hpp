// The syntax tree: plain records, tagged unions (index 0 is the empty variant) and views into the
// parser's node arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "quillow/lexer/token.hpp"

namespace quillow {

// A list inside a node: the address of its first item, where the eight bytes just before the
// items hold their count; an empty list holds no address. Half the size of a view, in nodes that
// stand in lists by the hundred thousand. It reads as a view does, and turns into one.
template <typename T>
class Node_List {
public:
    static constexpr std::size_t count_bytes = sizeof(std::size_t);

    Node_List() = default;

    // The list over `count` items at `items`, behind the room for the count, which is written.
    static Node_List adopt(T* items, std::size_t count) {
        if (count == 0) return {};
        std::memcpy(reinterpret_cast<std::byte*>(items) - count_bytes, &count, count_bytes);
        Node_List list;
        list.items_ = items;
        return list;
    }

    std::size_t size() const {
        if (items_ == nullptr) return 0;
        std::size_t count = 0;
        std::memcpy(&count, reinterpret_cast<const std::byte*>(items_) - count_bytes, count_bytes);
        return count;
    }
    bool empty() const { return items_ == nullptr; }
    T* data() const { return items_; }
    T* begin() const { return items_; }
    T* end() const { return items_ + size(); }
    T& operator[](std::size_t at) const { return items_[at]; }
    T& front() const { return items_[0]; }
    T& back() const { return items_[size() - 1]; }
    operator std::span<T>() const { return {items_, size()}; }
    operator std::span<const T>() const { return {items_, size()}; }

private:
    T* items_ = nullptr;
};

struct AST_Node_Expression;
struct Statement_Sorn;

// ----- Expressions -----

enum class Unary_Expression_Type : int64_t { Logical_Negation = 0, Negation = 1, Positive = 2 };

struct AST_Node_Unary_Expression;
struct AST_Node_Binary_Expression;
struct AST_Node_Parenthesis_Expression;
struct AST_Node_Array_Indexing_Expression;

struct AST_Node_Function_Call_Expression {
    std::string_view identifier;
    Node_List<AST_Node_Expression> arguments;
};

struct AST_Node_Expression_List {
    Node_List<AST_Node_Expression> expressions;
};

struct AST_Node_Identifier_Expression {
    std::string_view identifier;
};

struct AST_Node_Literal_Expression {
    std::variant<std::monostate, std::string_view, double> value;
};

using AST_Node_Expression_Variant =
    std::variant<std::monostate, AST_Node_Unary_Expression*, AST_Node_Binary_Expression*,
                 AST_Node_Parenthesis_Expression*, AST_Node_Array_Indexing_Expression*,
                 AST_Node_Function_Call_Expression, AST_Node_Expression_List,
                 AST_Node_Identifier_Expression, AST_Node_Literal_Expression>;

struct AST_Node_Expression : AST_Node_Expression_Variant {
    using AST_Node_Expression_Variant::AST_Node_Expression_Variant;
    using AST_Node_Expression_Variant::operator=;
};

struct AST_Node_Unary_Expression {
    Unary_Expression_Type operator_;
    AST_Node_Expression expression;
};

struct AST_Node_Binary_Expression {
    Token_Kind operation;
    AST_Node_Expression left;
    AST_Node_Expression right;
};

struct AST_Node_Parenthesis_Expression {
    AST_Node_Expression expression;
};

struct AST_Node_Array_Indexing_Expression {
    AST_Node_Expression left;
    AST_Node_Expression index;
};

// ----- Declarations -----

struct AST_Node_Declaration_Variable {
    std::string_view identifier;
    AST_Node_Expression expression;
};

struct Enum_Field {
    std::string_view identifier;
    std::optional<AST_Node_Expression> pre_assigned_expr;
};

struct AST_Node_Assignment_Enum {
    std::string_view identifier;
    Node_List<Enum_Field> fields;
};

struct AST_Node_Assignment_Function {
    std::string_view identifier;
    Node_List<std::string_view> parameter_types;
};

struct AST_Node_Assignment_Variable {
    Token_Kind operation;
    AST_Node_Expression left;
    AST_Node_Expression right;
};

struct AST_Node_Assignment_Member_Variable {
    std::string_view identifier;
    AST_Node_Expression expression;
};

struct AST_Node_Assignment_Actor {
    std::string_view identifier;
    Node_List<AST_Node_Assignment_Member_Variable> members;
};

struct AST_Node_Assignment_Sorn {
    std::string_view identifier;
    Node_List<Statement_Sorn> statements;
};

using AST_Node_Declaration =
    std::variant<std::monostate, AST_Node_Declaration_Variable, AST_Node_Assignment_Enum,
                 AST_Node_Assignment_Function, AST_Node_Assignment_Variable,
                 AST_Node_Assignment_Actor, AST_Node_Assignment_Sorn>;

// ----- Statements of sorn blocks -----

using AST_Node_Actor_Assignment_List_Value =
    std::variant<std::monostate, AST_Node_Assignment_Member_Variable, AST_Node_Expression>;

struct AST_Node_Actor {
    std::string_view identifier;
    Node_List<AST_Node_Actor_Assignment_List_Value> assignment_list;
};

struct AST_Node_Statement_Sorn_Dialogue_Option {
    std::string_view line;
    Node_List<Statement_Sorn> statements;
    AST_Node_Expression condition;
    uint64_t id = 0;
    int64_t line_number = 0;
    // For the locale tool: whether a line ID ("#", digits or none) was written after the option,
    // and the byte offset just past its string literal, where that ID is read.
    bool has_line_id = false;
    int64_t id_site = 0;
};

struct AST_Node_Statement_Sorn_Dialogue {
    AST_Node_Actor actor;
    std::string_view line;
    Node_List<AST_Node_Statement_Sorn_Dialogue_Option> options;
    AST_Node_Expression condition;
    uint64_t id = 0;
    // For the locale tool: whether a line ID was written after the dialogue, and the byte offset
    // just past the last token of its text and condition, where that ID is read.
    bool has_line_id = false;
    int64_t id_site = 0;
};

struct AST_Node_Statement_Function_Call {
    std::string_view identifier;
    Node_List<AST_Node_Expression> arguments;
};

// An optional text whose absence is a text without an address, so that it needs no flag of its
// own: a present text always has one, the empty one included, since texts are views into the
// script.
class Optional_Text {
public:
    Optional_Text() = default;
    Optional_Text(std::nullopt_t) {}
    Optional_Text(std::string_view text)
        : data_(text.data() != nullptr ? text.data() : ""), size_(text.size()) {}

    bool has_value() const { return data_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    std::string_view operator*() const { return {data_, size_}; }
    std::string_view value() const { return {data_, size_}; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

struct Async_Action {
    Optional_Text tag;
};

struct AST_Node_Statement_Sorn_Action {
    AST_Node_Actor actor;
    AST_Node_Statement_Function_Call function;
    AST_Node_Expression duration;
    std::optional<Async_Action> async;
};

struct AST_Node_Statement_If {
    AST_Node_Expression condition;
    Node_List<Statement_Sorn> statements;
};

struct AST_Node_Statement_If_Then {
    AST_Node_Expression condition;
    Statement_Sorn* statement = nullptr;
};

struct AST_Node_Statement_Command_Jump {
    std::string_view label;
};

struct AST_Node_Statement_Command_Join {
    Node_List<std::string_view> tags;
};

struct AST_Node_Statement_Command_Exit {};

struct AST_Node_Statement_Command_Wait {
    AST_Node_Expression duration;
};

using AST_Node_Statement_Sorn =
    std::variant<std::monostate, AST_Node_Function_Call_Expression, AST_Node_Assignment_Variable,
                 AST_Node_Statement_Sorn_Dialogue, AST_Node_Statement_Sorn_Action,
                 AST_Node_Statement_If, AST_Node_Statement_If_Then, AST_Node_Statement_Command_Jump,
                 AST_Node_Statement_Command_Join, AST_Node_Statement_Command_Exit,
                 AST_Node_Statement_Command_Wait>;

struct Statement_Sorn {
    AST_Node_Statement_Sorn statement;
    int64_t line = 0;
};

}  // namespace quillow
