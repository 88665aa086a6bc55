// Run-time values and the built-in functions that an interpreter calls by name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <unordered_map>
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

// A struct rather than an alias so that Array can hold values before the variant is complete.
struct Value : Value_Variant {
    using Value_Variant::Value_Variant;
    using Value_Variant::operator=;
};

struct Actor {
    std::string_view identifier;
    // Kept in the order the members were put in, so that printing does not depend on hashing.
    std::pmr::vector<std::pair<std::string_view, Value>> field_map;
    std::pmr::unordered_map<int64_t, std::string_view> key_map;
    int64_t id = 0;
};

struct Interpreter_Options {
    std::string_view print_prefix;  // written before the values of each print call
};

struct Interpreter {
    // Values that outlive a call come from here; the built-ins never free them.
    std::pmr::memory_resource* value_allocator = std::pmr::get_default_resource();
    Interpreter_Options options;
};

// Puts a built-in under `identifier` in the registry, replacing any entry of that name. The
// registry keeps views of the three texts; they must outlive it.
void create_builtin_function(std::string_view identifier, Builtin_Function_Type function,
                             std::string_view arg_signature, std::string_view return_signature);

// Fills the registry in its fixed order; called by initialize_environment.
void register_builtin_functions();

// Zero-filled bytes from the interpreter's value allocator, announced at information level. An
// allocator that cannot supply them ends the program with "Couldn't allocate".
void* interpreter_allocate_bytes(Interpreter* interpreter, std::string_view type_name,
                                 std::size_t size, std::size_t alignment);

// One zero-filled T; T names itself in the log through its `type_name`.
template <typename T>
T* interpreter_allocation(Interpreter* interpreter) {
    static_assert(std::is_trivially_destructible_v<T>, "interpreter values are never freed");
    void* bytes = interpreter_allocate_bytes(interpreter, T::type_name, sizeof(T), alignof(T));
    return ::new (bytes) T{};
}

// The buffer that `string` writes a number into.
struct Number_Text_Buffer {
    static constexpr std::string_view type_name = "Number_Text_Buffer";
    std::array<char, 32> bytes;
};

// Both write the call's whole text to standard output before they return.
Value builtin_function_print(Interpreter* interpreter, std::span<const Value> values);
Value builtin_function_println(Interpreter* interpreter, std::span<const Value> values);
Value builtin_function_type_of(Interpreter* interpreter, std::span<const Value> values);
Value builtin_function_string(Interpreter* interpreter, std::span<const Value> values);
Value builtin_function_seconds(Interpreter* interpreter, std::span<const Value> values);
Value builtin_function_minutes(Interpreter* interpreter, std::span<const Value> values);
Value builtin_function_hours(Interpreter* interpreter, std::span<const Value> values);

}  // namespace quillow
