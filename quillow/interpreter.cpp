#include "quillow/interpreter.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "quillow/quillow.hpp"

namespace quillow {

namespace {

// The registry in the order it is filled.
constexpr Builtin_Function builtin_registry[] = {
    {"type_of", builtin_function_type_of, "", ""},
    {"string", builtin_function_string, "", ""},
    {"print", builtin_function_println, "..Value", "Number"},
    {"seconds", builtin_function_seconds, "Number", "Number"},
    {"minutes", builtin_function_minutes, "Number", "Number"},
    {"hours", builtin_function_hours, "Number", "Number"},
};

// What type_of answers for each variant, by variant index; the empty value has no name.
constexpr std::string_view variant_names[] = {
    "", "Enum", "builtin.Function", "Function", "Number", "String", "Array", "Actor", "Sorn",
};
static_assert(std::size(variant_names) == std::variant_size_v<Value_Variant>);

template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// ----- Number forms -----

using Number_Text = decltype(Number_Text_Buffer::bytes);

// Shortest digits that read back as the same float, with the point placed by the decimal
// exponent e: fixed for e from -4 to 5, otherwise scientific with a signed exponent of at least
// two digits ("1e+06", "1.5e-05").
std::string_view format_number_general(double number, Number_Text& out) {
    if (std::isnan(number)) return "NaN";
    if (std::isinf(number)) return number < 0 ? "-Inf" : "+Inf";

    char* cursor = out.data();
    if (std::signbit(number)) {
        *cursor++ = '-';
        number = -number;
    }
    if (number == 0) {
        *cursor++ = '0';
        return {out.data(), cursor};
    }

    // "d.ddde+XX" (or "de+XX" for a single digit) carries the digits and the exponent.
    char scientific[32];
    char* scientific_end =
        std::to_chars(scientific, std::end(scientific), number, std::chars_format::scientific).ptr;
    char* e_mark = std::find(scientific, scientific_end, 'e');
    char digits[std::numeric_limits<double>::max_digits10];
    int64_t count = 0;
    for (char* c = scientific; c < e_mark; ++c)
        if (*c != '.') digits[count++] = *c;
    int exponent = 0;
    std::from_chars(e_mark + (e_mark[1] == '+' ? 2 : 1), scientific_end, exponent);

    if (exponent < -4 || exponent >= 6) {
        *cursor++ = digits[0];
        if (count > 1) {
            *cursor++ = '.';
            cursor = std::copy(digits + 1, digits + count, cursor);
        }
        *cursor++ = 'e';
        *cursor++ = exponent < 0 ? '-' : '+';
        int magnitude = std::abs(exponent);
        if (magnitude < 10) *cursor++ = '0';
        cursor = std::to_chars(cursor, out.data() + out.size(), magnitude).ptr;
    } else if (exponent < 0) {
        *cursor++ = '0';
        *cursor++ = '.';
        cursor = std::fill_n(cursor, -exponent - 1, '0');
        cursor = std::copy(digits, digits + count, cursor);
    } else {
        int64_t whole = exponent + 1;
        for (int64_t i = 0; i < whole; ++i)
            *cursor++ = i < count ? digits[i] : '0';
        if (count > whole) {
            *cursor++ = '.';
            cursor = std::copy(digits + whole, digits + count, cursor);
        }
    }
    return {out.data(), cursor};
}

// Sign always, then exactly two decimals rounded from the exact value, ties to even (which is
// what std::to_chars does at a given precision); cut to the buffer's 32 bytes.
std::string_view format_number_signed_fixed(double number, Number_Text& out) {
    auto copy_out = [&](std::string_view text) {
        auto size = std::min(text.size(), out.size());
        std::copy_n(text.data(), size, out.data());
        return std::string_view(out.data(), size);
    };
    if (std::isnan(number)) return copy_out("NaN");
    if (std::isinf(number)) return copy_out(number < 0 ? "-Inf" : "+Inf");

    // Sign, up to 309 integer digits, the point and two decimals.
    char wide[1 + std::numeric_limits<double>::max_exponent10 + 1 + 3];
    wide[0] = std::signbit(number) ? '-' : '+';
    char* end =
        std::to_chars(wide + 1, std::end(wide), std::fabs(number), std::chars_format::fixed, 2).ptr;
    return copy_out({wide, end});
}

void write_number(double number) {
    Number_Text text;
    write_out(format_number_general(number, text));
}

// ----- Text form of values -----

// Nesting deeper than this is written as "..."; no script builds values anywhere near so deep,
// and the stack stays bounded whatever the interpreter hands over.
constexpr int64_t print_max_depth = 1000;

// The actors being written, innermost first. An actor met again inside itself is written as
// "actor name{...}", so a value that refers back to itself ends.
struct Actor_Path {
    const Actor* actor;
    const Actor_Path* outer;
};

bool actor_is_open(const Actor_Path* path, const Actor* actor) {
    for (; path != nullptr; path = path->outer)
        if (path->actor == actor) return true;
    return false;
}

void write_value(const Value& value, const Actor_Path* path, int64_t depth);

void write_enum(const Enum& enumeration) {
    write_out("enum ");
    write_out(enumeration.identifier);
    write_out(" {");
    bool first = true;
    for (const auto& [name, number] : enumeration.field_map) {
        if (!first) write_out(", ");
        first = false;
        write_out(name);
        write_out(" = ");
        write_number(number);
    }
    write_out('}');
}

void write_array(const Array& array, const Actor_Path* path, int64_t depth) {
    write_out('[');
    bool first = true;
    for (const Value& element : array.values) {
        if (!first) write_out(", ");
        first = false;
        write_value(element, path, depth + 1);
    }
    write_out(']');
}

void write_actor(const Actor* actor, const Actor_Path* path, int64_t depth) {
    temp_assert(actor != nullptr, "actor != nil");
    write_out("actor ");
    write_out(actor->identifier);
    write_out('{');
    if (actor_is_open(path, actor)) {
        write_out("...}");
        return;
    }
    Actor_Path inner{actor, path};
    bool first = true;
    for (const auto& [name, member] : actor->field_map) {
        if (!first) write_out(", ");
        first = false;
        write_out(name);
        write_out(" = ");
        write_value(member, &inner, depth + 1);
    }
    write_out('}');
}

void write_value(const Value& value, const Actor_Path* path, int64_t depth) {
    if (depth > print_max_depth) {
        write_out("...");
        return;
    }
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [](const Enum& enumeration) { write_enum(enumeration); },
                   [](const Builtin_Function& builtin) {
                       write_out(builtin.identifier);
                       write_out('(');
                       write_out(builtin.arg_signature);
                       write_out(')');
                       if (builtin.return_signature.empty()) return;
                       write_out(" -> ");
                       write_out(builtin.return_signature);
                   },
                   [](const Function& function) {
                       write_out(function.identifier);
                       write_out("()");
                   },
                   [](double number) { write_number(number); },
                   [](std::string_view text) {
                       write_out('"');
                       write_out(text);
                       write_out('"');
                   },
                   [&](const Array& array) { write_array(array, path, depth); },
                   [&](const Actor* actor) { write_actor(actor, path, depth); },
                   [](const Sorn& sorn) {
                       write_out("sorn ");
                       write_out(sorn.identifier);
                       write_out(" {");
                       if (!sorn.statements.empty()) write_out("...");
                       write_out('}');
                   },
               },
               static_cast<const Value_Variant&>(value));
}

void write_values(const Interpreter* interpreter, std::span<const Value> values) {
    if (!values.empty()) write_out(interpreter->options.print_prefix);
    for (const Value& value : values)
        write_value(value, nullptr, 0);
}

void log_allocation(std::string_view type_name, std::size_t size) {
    std::array<char, 128> text;
    char* cursor = text.data();
    auto append = [&](std::string_view part) {
        auto room = static_cast<std::size_t>(text.data() + text.size() - cursor);
        cursor = std::copy_n(part.data(), std::min(part.size(), room), cursor);
    };
    char digits[24];
    char* digits_end = std::to_chars(digits, std::end(digits), size).ptr;
    append("Interpreter allocating ");
    append(type_name);
    append(" (size: ");
    append({digits, digits_end});
    append(")");
    log_message(Log_Level::Info, {text.data(), cursor});
}

// The one number that the duration built-ins take.
double single_number(std::span<const Value> values) {
    temp_assert(values.size() == 1, "len(values) == 1");
    const double* number = std::get_if<double>(&values[0]);
    bool ok = number != nullptr;
    temp_assert(ok, "ok");
    return *number;
}

}  // namespace

// ----- Registry -----

void create_builtin_function(std::string_view identifier, Builtin_Function_Type function,
                             std::string_view arg_signature, std::string_view return_signature) {
    global.builtin_functions.insert_or_assign(
        identifier, Value{Builtin_Function{identifier, function, arg_signature, return_signature}});
}

void register_builtin_functions() {
    // Built in place so that the registry takes the allocator now in effect (an assigned map
    // would keep its old one).
    std::destroy_at(&global.builtin_functions);
    std::construct_at(&global.builtin_functions, 4, std::pmr::get_default_resource());
    for (const Builtin_Function& entry : builtin_registry)
        create_builtin_function(entry.identifier, entry.function, entry.arg_signature,
                                entry.return_signature);
}

void* interpreter_allocate_bytes(Interpreter* interpreter, std::string_view type_name,
                                 std::size_t size, std::size_t alignment) {
    log_allocation(type_name, size);
    void* bytes = nullptr;
    try {
        bytes = interpreter->value_allocator->allocate(size, alignment);
    } catch (...) {
        // Any failure of the allocator counts as no memory.
    }
    temp_assert(bytes != nullptr, "Couldn't allocate");
    return bytes;
}

// ----- Built-ins -----

// Each call goes out whole at its end, in one write, so that whatever a host prints itself
// between two calls stands where the host put it.
Value builtin_function_print(Interpreter* interpreter, std::span<const Value> values) {
    write_values(interpreter, values);
    flush_output();
    return Value{static_cast<double>(values.size())};
}

Value builtin_function_println(Interpreter* interpreter, std::span<const Value> values) {
    write_values(interpreter, values);
    write_out('\n');
    flush_output();
    return Value{static_cast<double>(values.size())};
}

Value builtin_function_type_of(Interpreter*, std::span<const Value> values) {
    temp_assert(values.size() == 1, "len(values) == 1");
    std::size_t index = values[0].index();
    if (index == 0 || index >= std::size(variant_names)) return Value{};
    return Value{variant_names[index]};
}

Value builtin_function_string(Interpreter* interpreter, std::span<const Value> values) {
    temp_assert(values.size() == 1, "len(values) == 1");
    const Value& value = values[0];
    if (std::holds_alternative<std::string_view>(value)) return value;
    if (const double* number = std::get_if<double>(&value)) {
        auto* buffer = interpreter_allocation<Number_Text_Buffer>(interpreter);
        return Value{format_number_signed_fixed(*number, buffer->bytes)};
    }
    if (std::holds_alternative<Array>(value)) not_implemented();
    if (value.index() == 0 || value.valueless_by_exception()) return Value{};
    return Value{std::string_view("undefined")};
}

Value builtin_function_seconds(Interpreter*, std::span<const Value> values) {
    return Value{single_number(values) * 1000000.0};
}

Value builtin_function_minutes(Interpreter*, std::span<const Value> values) {
    return Value{single_number(values) * 1000000.0 * 60.0};
}

Value builtin_function_hours(Interpreter*, std::span<const Value> values) {
    return Value{single_number(values) * 1000000.0 * 60.0 * 60.0};
}

}  // namespace quillow
