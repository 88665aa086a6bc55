// Run-time values and the built-in functions that an interpreter calls by name.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillow {

struct Statement_Sorn;
struct Value;
struct Interpreter;

using Builtin_Function_Type = Value (*)(Interpreter* interpreter, std::span<const Value> values);

struct Enum {
    std::string_view identifier;
    // Kept in the order the fields were put in, so that printing does not depend on hashing.
    std::pmr::vector<std::pair<std::string_view, double>> field_map;
};

struct Builtin_Function {
    std::string_view identifier;
    Builtin_Function_Type function = nullptr;
    std::string_view arg_signature;
    std::string_view return_signature;
};

struct Function {
    std::optional<uint64_t> id;
    std::string_view identifier;
};

struct Array {
    std::pmr::vector<Value> values;
};

struct Actor;

struct Sorn {
    std::string_view identifier;
    std::span<const Statement_Sorn> statements;
};

using Value_Variant = std::variant<std::monostate, Enum, Builtin_Function, Function, double,
                                   std::string_view, Array, Actor*, Sorn>;

struct Value : Value_Variant {
    using Value_Variant::Value_Variant;
    using Value_Variant::operator=;
};

struct Actor {
    std::string_view identifier;
    // Kept in the order the members were put in, so that printing does not depend on hashing.
    std::pmr::vector<std::pair<std::string_view, Value>> field_map;
    std::pmr::vector<std::pair<int64_t, std::string_view>> key_map;
    int64_t id = 0;
};

struct Interpreter_Options {
    std::string_view print_prefix;
};

struct Interpreter {
    std::pmr::memory_resource* value_allocator = std::pmr::get_default_resource();
    Interpreter_Options options;
};

// Puts a built-in under `identifier` in the registry, replacing any entry of that name.
void create_builtin_function(std::string_view identifier, Builtin_Function_Type function,
                             std::string_view arg_signature, std::string_view return_signature);

// Fills the registry in its fixed order; called by initialize_environment.
void register_builtin_functions();

Value builtin_function_print(Interpreter* interpreter, std::span<const Value> values);
Value builtin_function_println(Interpreter* interpreter, std::span<const Value> values);
Value builtin_function_type_of(Interpreter* interpreter, std::span<const Value> values);
Value builtin_function_string(Interpreter* interpreter, std::span<const Value> values);
Value builtin_function_seconds(Interpreter* interpreter, std::span<const Value> values);
Value builtin_function_minutes(Interpreter* interpreter, std::span<const Value> values);
Value builtin_function_hours(Interpreter* interpreter, std::span<const Value> values);

}  // namespace quillow
