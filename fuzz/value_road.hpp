// Values built from input bytes and handed to the built-ins, with what they print read back.
// Shared by the fuzzer and the regression tests through the script road.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillow/interpreter.hpp"
#include "quillow/parser/ast.hpp"
#include "quillow/quillow.hpp"

namespace quillow_fuzz {

// A broken promise of the road: the input is kept by libFuzzer, which catches the abort.
inline void require(bool holds, const char* promise) {
    if (holds) return;
    quillow::flush_output();
    std::fprintf(stderr, "script road: %s\n", promise);
    std::abort();
}

// Standard output taken into a memory file while the built-ins run, so that the road reads what
// each call printed. Nothing flushes the library's buffer between a call and `take`: a call's
// text must be out when the call returns.
struct Output_Capture {
    int file = -1;
    int saved = -1;

    Output_Capture() {
        static const int memory_file = ::memfd_create("value road", MFD_CLOEXEC);
        quillow::flush_output();
        std::fflush(stdout);
        file = memory_file;
        saved = ::dup(STDOUT_FILENO);
        require(file >= 0 && saved >= 0, "standard output can be captured");
        rewind();
        ::dup2(file, STDOUT_FILENO);
    }
    ~Output_Capture() {
        quillow::flush_output();
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }
    Output_Capture(const Output_Capture&) = delete;
    Output_Capture& operator=(const Output_Capture&) = delete;

    void rewind() {
        require(::ftruncate(file, 0) == 0, "the capture file empties");
        ::lseek(file, 0, SEEK_SET);
    }

    // What was written since the last take.
    std::string take() {
        off_t size = ::lseek(file, 0, SEEK_CUR);
        std::string text(static_cast<std::size_t>(std::max<off_t>(size, 0)), '\0');
        ssize_t got = ::pread(file, text.data(), text.size(), 0);
        require(got == static_cast<ssize_t>(text.size()), "the capture reads back");
        rewind();
        return text;
    }
};

// ----- Reading numbers back -----

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a number in the general form that print writes and checks the form: "NaN", "+Inf",
// "-Inf", or an optional "-" and either the fixed form (decimal exponent from -4 to 5, no
// leading or trailing zero beyond what the point needs) or the scientific form (one digit
// before the point, no trailing zero, a signed exponent of at least two digits outside that
// range). Gives nothing when the text breaks the form.
inline std::optional<double> read_general_number(std::string_view text) {
    if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (text == "+Inf") return std::numeric_limits<double>::infinity();
    if (text == "-Inf") return -std::numeric_limits<double>::infinity();
    std::string_view body = text;
    if (!body.empty() && body[0] == '-') body.remove_prefix(1);
    if (body.empty() || !std::all_of(body.begin(), body.end(), [](char c) {
            return is_digit(c) || c == '.' || c == 'e' || c == '+' || c == '-';
        }))
        return std::nullopt;

    std::size_t e_mark = body.find('e');
    std::string_view mantissa = body.substr(0, e_mark);
    std::size_t point = mantissa.find('.');
    std::string_view whole = mantissa.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : mantissa.substr(point + 1);
    auto digits_only = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), is_digit);
    };
    if (whole.empty() || !digits_only(whole) || !digits_only(fraction)) return std::nullopt;
    if (point != std::string_view::npos && (fraction.empty() || fraction.back() == '0'))
        return std::nullopt;

    if (e_mark != std::string_view::npos) {
        std::string_view exponent = body.substr(e_mark + 1);
        if (exponent.size() < 3 || (exponent[0] != '+' && exponent[0] != '-')) return std::nullopt;
        std::string_view magnitude = exponent.substr(1);
        if (!digits_only(magnitude) || (magnitude.size() > 2 && magnitude[0] == '0'))
            return std::nullopt;
        if (whole.size() != 1 || whole[0] == '0') return std::nullopt;
        int value = 0;
        std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), value);
        if (exponent[0] == '-') value = -value;
        if (value >= -4 && value <= 5) return std::nullopt;
    } else if (whole == "0") {
        // 0, or 0.000ddd with at most three zeros after the point.
        std::size_t zeros = fraction.find_first_not_of('0');
        if (!fraction.empty() && (zeros == std::string_view::npos || zeros > 3))
            return std::nullopt;
    } else if (whole[0] == '0' || whole.size() > 6) {
        return std::nullopt;
    }

    double number = 0;
    auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), number);
    if (error != std::errc{} || end != body.data() + body.size()) return std::nullopt;
    return text[0] == '-' ? -number : number;
}

inline bool same_number(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) ||
           std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// The numbers in a printed value, as the texts between the separators that print writes around
// them. The road's names and texts hold no digit, sign, "NaN" or "Inf", so nothing else there
// looks like one.
inline std::vector<std::string_view> printed_numbers(std::string_view text) {
    std::vector<std::string_view> numbers;
    auto is_number_byte = [](char c) {
        return is_digit(c) || c == '.' || c == 'e' || c == '+' || c == '-';
    };
    for (std::size_t i = 0; i < text.size();) {
        // Most bytes start no number: a cheap test of the first keeps long texts fast to scan.
        char first = text[i];
        if (!is_digit(first) && first != '-' && first != '+' && first != 'N') {
            ++i;
            continue;
        }
        std::string_view rest = text.substr(i);
        bool starts = is_digit(rest[0]) || rest.starts_with("NaN") || rest.starts_with("+Inf") ||
                      rest.starts_with("-Inf") ||
                      (rest.size() > 1 && rest[0] == '-' && is_digit(rest[1]));
        if (!starts) {
            ++i;
            continue;
        }
        std::size_t size = 1;
        if (rest.starts_with("NaN")) {
            size = 3;
        } else if (rest.starts_with("+Inf") || rest.starts_with("-Inf")) {
            size = 4;
        } else {
            while (size < rest.size() && is_number_byte(rest[size]))
                ++size;
        }
        numbers.push_back(rest.substr(0, size));
        i += size;
    }
    return numbers;
}

// ----- Building values -----

// Identifiers and texts for the values: odd bytes for a writer that copies them unchanged, but
// no digit, sign, "NaN" or "Inf", so that the numbers in a printed value stand out.
constexpr std::string_view road_names[] = {
    "Bob", "Ann",   "age", "self", "",   "a b",      "{...}",  ", ", " = ",
    "\"",  "actor", "[",   "]",    "\n", "\xc3\xbc", "\x1b[m", "x",
};

constexpr std::string_view registry_order[] = {"type_of", "string",  "print",
                                               "seconds", "minutes", "hours"};

constexpr double interesting_numbers[] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.5,
    0.1 + 0.2,
    100000.0,
    999999.0,
    999999.5,
    1000000.0,
    123456.7,
    0.0001,
    0.000099999,
    0.00001,
    1e21,
    1e27,
    1e28,
    9007199254740993.0,
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::min(),
    std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    0.125,
    2.675,
    0.005,
};

// Bounds that keep one input's printing small: what an actor expands to is printed wherever it
// is referred to, so actors stay small and references cost more than other values.
constexpr std::size_t stack_limit = 64;
constexpr int64_t cost_budget = 4096;
constexpr int64_t reference_cost = 16;
constexpr int64_t depth_limit = 1200;  // past the depth at which print cuts a value short
constexpr std::size_t actor_count = 4;
constexpr std::size_t actor_field_limit = 2;
constexpr int64_t actor_field_cost = 3;

struct Built_Value {
    quillow::Value value;
    int64_t cost = 1;
    int64_t depth = 0;
};

// The value program's bytes in turn; past its end every byte reads as 0.
struct Byte_Reader {
    std::string_view bytes;
    std::size_t next = 0;

    bool done() const { return next >= bytes.size(); }
    uint8_t take() { return next < bytes.size() ? static_cast<uint8_t>(bytes[next++]) : 0; }
    std::string_view name() { return road_names[take() % std::size(road_names)]; }
};

struct Value_Builder {
    std::pmr::memory_resource* memory;
    Byte_Reader reader;
    std::pmr::vector<quillow::Actor> actors;
    std::vector<Built_Value> stack{};
    std::vector<double> numbers{};  // every number put into a value
    std::string_view prefix{};
    int64_t spent = 0;

    bool affords(int64_t cost) const { return spent + cost <= cost_budget; }
    void push(quillow::Value value, int64_t cost, int64_t depth) {
        if (stack.size() >= stack_limit || !affords(cost)) return;
        spent += cost;
        stack.push_back({std::move(value), cost, depth});
    }
};

inline double number_from(Byte_Reader& reader) {
    switch (reader.take() % 4) {
        case 0: {
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i)
                bits = bits << 8 | reader.take();
            return std::bit_cast<double>(bits);
        }
        case 1:
            return interesting_numbers[reader.take() % std::size(interesting_numbers)];
        case 2: {
            auto mantissa = static_cast<int8_t>(reader.take());
            int exponent = reader.take() % 48 - 24;
            return mantissa * std::pow(10.0, exponent);
        }
        default:
            return static_cast<int16_t>(reader.take() << 8 | reader.take());
    }
}

// One step of the value program; the first byte chooses it.
inline void build_step(Value_Builder& builder) {
    namespace q = quillow;
    Byte_Reader& reader = builder.reader;
    auto& stack = builder.stack;
    switch (reader.take() % 13) {
        case 0: {
            double number = number_from(reader);
            builder.numbers.push_back(number);
            builder.push(q::Value{number}, 1, 0);
            break;
        }
        case 1:
            builder.push(q::Value{reader.name()}, 1, 0);
            break;
        case 2:
            builder.push(q::Value{}, 1, 0);
            break;
        case 3: {
            q::Enum enumeration{
                reader.name(),
                std::pmr::vector<std::pair<std::string_view, double>>(builder.memory)};
            for (int fields = reader.take() % 4; fields > 0; --fields) {
                std::string_view name = reader.name();
                double number = number_from(reader);
                builder.numbers.push_back(number);
                enumeration.field_map.emplace_back(name, number);
            }
            builder.push(q::Value{std::move(enumeration)}, 1, 0);
            break;
        }
        case 4: {
            auto found = q::global.builtin_functions.find(
                registry_order[reader.take() % std::size(registry_order)]);
            if (found != q::global.builtin_functions.end()) builder.push(found->second, 1, 0);
            break;
        }
        case 5: {
            std::optional<uint64_t> id;
            if (reader.take() & 1) id = reader.take();
            builder.push(q::Value{q::Function{id, reader.name()}}, 1, 0);
            break;
        }
        case 6: {
            static const q::Statement_Sorn statements[1] = {};
            std::span<const q::Statement_Sorn> body;
            if (reader.take() & 1) body = statements;
            builder.push(q::Value{q::Sorn{reader.name(), body}}, 1, 0);
            break;
        }
        case 7: {
            // The top elements, in their order, become one array.
            std::size_t count = std::min<std::size_t>(reader.take() % 5, stack.size());
            q::Array array{std::pmr::vector<q::Value>(builder.memory)};
            int64_t cost = 1;
            int64_t depth = 0;
            for (std::size_t i = stack.size() - count; i < stack.size(); ++i) {
                array.values.push_back(std::move(stack[i].value));
                cost += stack[i].cost;
                depth = std::max(depth, stack[i].depth + 1);
            }
            stack.resize(stack.size() - count);
            builder.spent -= cost - 1;
            builder.push(q::Value{std::move(array)}, cost, depth);
            break;
        }
        case 8: {
            // Deep nesting, by moves: a copy would recurse as deep as the value nests.
            if (stack.empty()) break;
            Built_Value& top = stack.back();
            int64_t levels = std::min<int64_t>(reader.take() * 5, depth_limit - top.depth);
            levels = std::min(levels, cost_budget - builder.spent);
            for (int64_t i = 0; i < levels; ++i) {
                q::Array outer{std::pmr::vector<q::Value>(builder.memory)};
                outer.values.push_back(std::move(top.value));
                top.value = q::Value{std::move(outer)};
            }
            top.cost += std::max<int64_t>(levels, 0);
            top.depth += std::max<int64_t>(levels, 0);
            builder.spent += std::max<int64_t>(levels, 0);
            break;
        }
        case 9:
            builder.push(q::Value{&builder.actors[reader.take() % actor_count]}, reference_cost, 0);
            break;
        case 10: {
            // The top value becomes a member of an actor, which may be the one it refers to.
            q::Actor& actor = builder.actors[reader.take() % actor_count];
            std::string_view name = reader.name();
            if (stack.empty() || actor.field_map.size() >= actor_field_limit) break;
            Built_Value& top = stack.back();
            if (top.cost > actor_field_cost * reference_cost || top.depth > 2) break;
            actor.field_map.emplace_back(name, std::move(top.value));
            stack.pop_back();
            break;
        }
        case 11:
            if (!stack.empty() && builder.affords(stack.back().cost)) {
                Built_Value copy = stack.back();
                builder.push(std::move(copy.value), copy.cost, copy.depth);
            }
            break;
        default:
            builder.prefix = reader.name();
            break;
    }
}

// ----- Calling the built-ins -----

// print and println on every value built, with what they write checked and every printed number
// read back; then each number alone, string, type_of and the durations.
inline std::size_t run_builtins(Value_Builder& builder) {
    namespace q = quillow;
    q::Interpreter interpreter;
    interpreter.value_allocator = builder.memory;
    std::vector<q::Value> values;
    for (Built_Value& built : builder.stack)
        values.push_back(std::move(built.value));
    // The numbers put in, by their bits, with every NaN as one.
    std::vector<uint64_t> known;
    for (double number : builder.numbers)
        known.push_back(std::bit_cast<uint64_t>(
            std::isnan(number) ? std::numeric_limits<double>::quiet_NaN() : number));
    std::sort(known.begin(), known.end());
    auto is_known = [&](double number) {
        return std::binary_search(
            known.begin(), known.end(),
            std::bit_cast<uint64_t>(std::isnan(number) ? std::numeric_limits<double>::quiet_NaN()
                                                       : number));
    };
    std::size_t checked = 0;

    Output_Capture capture;
    // All values in one call, behind the prefix, through the registry's "print".
    interpreter.options.print_prefix = builder.prefix;
    auto print = std::get<q::Builtin_Function>(q::global.builtin_functions.at("print"));
    q::Value count = print.function(&interpreter, values);
    std::string all = capture.take();
    require(std::get<double>(count) == static_cast<double>(values.size()), "print counts");
    require(values.empty() ? all == "\n" : all.starts_with(builder.prefix) && all.ends_with('\n'),
            "println writes the prefix, the values and a newline");
    interpreter.options.print_prefix = {};

    for (const q::Value& value : values) {
        q::builtin_function_print(&interpreter, std::span(&value, 1));
        std::string text = capture.take();
        for (std::string_view number : printed_numbers(text)) {
            std::optional<double> read = read_general_number(number);
            require(read.has_value(), "a printed number has the general form");
            require(is_known(*read), "a printed number reads back as one put in");
            ++checked;
        }
        q::Value name = q::builtin_function_type_of(&interpreter, std::span(&value, 1));
        require(name.index() == 0 ? value.index() == 0 : !std::get<std::string_view>(name).empty(),
                "type_of names every variant");
        if (std::holds_alternative<q::Array>(value)) continue;  // string of an array is refused
        q::builtin_function_string(&interpreter, std::span(&value, 1));
    }

    for (double number : builder.numbers) {
        q::Value value{number};
        q::builtin_function_println(&interpreter, std::span(&value, 1));
        std::string text = capture.take();
        require(text.ends_with('\n'), "println ends the line");
        text.pop_back();
        std::optional<double> read = read_general_number(text);
        require(read.has_value() && same_number(*read, number),
                "a number printed alone reads back as itself");
        ++checked;

        // The signed fixed form: a sign, digits, a point and two decimals, cut to 32 bytes.
        auto fixed = std::get<std::string_view>(
            q::builtin_function_string(&interpreter, std::span(&value, 1)));
        if (!std::isnan(number) && !std::isinf(number)) {
            std::size_t point = fixed.find('.');
            require(fixed.size() <= 32 && fixed[0] == (std::signbit(number) ? '-' : '+') &&
                        (fixed.size() == 32 ||
                         (point != std::string_view::npos && point + 3 == fixed.size())),
                    "string writes the signed fixed form");
        }

        // Each duration is the one before it times 60, as the factors are applied in turn.
        double seconds =
            std::get<double>(q::builtin_function_seconds(&interpreter, std::span(&value, 1)));
        double minutes =
            std::get<double>(q::builtin_function_minutes(&interpreter, std::span(&value, 1)));
        double hours =
            std::get<double>(q::builtin_function_hours(&interpreter, std::span(&value, 1)));
        require(same_number(minutes, seconds * 60) && same_number(hours, minutes * 60),
                "durations scale left to right");
    }
    return checked;
}

// Builds values from the program's bytes and runs the built-ins on them. Gives the count of
// printed numbers read back.
inline std::size_t run_value_road(std::string_view program, std::pmr::memory_resource* memory) {
    namespace q = quillow;
    Value_Builder builder{
        .memory = memory, .reader = {program}, .actors = std::pmr::vector<q::Actor>(memory)};
    for (std::size_t i = 0; i < actor_count; ++i)
        builder.actors.push_back(q::Actor{
            road_names[i], std::pmr::vector<std::pair<std::string_view, q::Value>>(memory),
            std::pmr::unordered_map<int64_t, std::string_view>(memory), static_cast<int64_t>(i)});
    while (!builder.reader.done())
        build_step(builder);
    std::size_t checked = run_builtins(builder);
    // Members refer to actors of the pool: they go before the pool does.
    builder.stack.clear();
    for (q::Actor& actor : builder.actors)
        actor.field_map.clear();
    return checked;
}

}  // namespace quillow_fuzz
