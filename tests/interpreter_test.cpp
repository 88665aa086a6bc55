/*
 * Calls the interpreter's built-in functions directly and checks their exact output, their return
 * values and the messages of their fatal checks. Printing tests put a new interpreter behind
 * captured standard output, while a separate helper forks a child to see the order in which bytes
 * really arrive. Values that need storage take it from an arena local to the test, and actors are
 * referred to by pointer, so both must outlive the values. The registry of built-ins is global:
 * tests that use it initialise it first and clear it at the end.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory_resource>
#include <string>
#include <vector>

#include "quillow/interpreter.hpp"
#include "quillow/parser/ast.hpp"
#include "quillow/quillow.hpp"

namespace quillow {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// What one printing call produced: the captured bytes, and the value it returned, which holds the
// number of values printed.
struct Printed {
    std::string text;
    Value result;
};

// Runs a printing built-in and returns exactly what reached standard output.
Printed run_print(Builtin_Function_Type print, std::span<const Value> values,
                  std::string_view prefix = {}) {
    // A new interpreter per call keeps the prefix of one test from showing up in another.
    Interpreter interpreter;
    interpreter.options.print_prefix = prefix;
    // Output still buffered from earlier work has to leave before the capture starts, or it would
    // be counted as part of this call's text.
    flush_output();
    testing::internal::CaptureStdout();
    Value result = print(&interpreter, values);
    // The buffer is flushed again before the capture is read; text still waiting in it would
    // otherwise be missing from the result.
    flush_output();
    return {testing::internal::GetCapturedStdout(), result};
}

// For tests that care only about the text; the returned count is dropped.
std::string printed(std::span<const Value> values, std::string_view prefix = {}) {
    return run_print(builtin_function_print, values, prefix).text;
}

// Wraps the single value in a span without copying it, so even a deeply nested value can be
// printed without a recursive copy.
std::string printed(const Value& value) {
    return printed(std::span(&value, 1));
}

// Makes a text value that views the given characters and does not own them; the tests pass string
// literals, which live for the whole program.
Value text(std::string_view s) {
    return Value{s};
}

// Builds an array value with its element storage in the arena. The elements are copied, since an
// initializer list gives only const access, which suits small arrays but not very deep ones.
Value array_of(std::pmr::memory_resource* arena, std::initializer_list<Value> elements) {
    Array array{std::pmr::vector<Value>(elements, arena)};
    return Value{std::move(array)};
}

// Calls a built-in with the given arguments and, when no interpreter is passed, with a temporary
// one that is gone on return. A test that needs a certain value allocator has to pass its own
// interpreter, as string_of does.
Value call(Builtin_Function_Type function, std::vector<Value> arguments,
           Interpreter* interpreter = nullptr) {
    Interpreter fallback;
    return function(interpreter != nullptr ? interpreter : &fallback, arguments);
}

// Looks a built-in up in the global registry. Both the lookup and the std::get throw on a
// mismatch, so the registry must be initialised first. The reference points into the registry and
// must not be kept across a new initialisation.
const Builtin_Function& registered(std::string_view name) {
    return std::get<Builtin_Function>(global.builtin_functions.at(name));
}

// ----- Registry -----

TEST(BuiltinRegistry, HoldsTheSixBuiltinsWithTheirSignatures) {
    // The expected size is checked apart from the table, so an extra registered name is noticed as
    // well as a missing one.
    initialize_environment();
    EXPECT_EQ(global.builtin_functions.size(), 6u);

    struct Expected {
        std::string_view name;
        Builtin_Function_Type function;
        std::string_view arg_signature;
        std::string_view return_signature;
    };
    // The name print is bound to the println function, so scripts get a line end with each call.
    // Empty signatures on type_of and string mean that none is declared.
    const Expected expected[] = {
        {"type_of", builtin_function_type_of, "", ""},
        {"string", builtin_function_string, "", ""},
        {"print", builtin_function_println, "..Value", "Number"},
        {"seconds", builtin_function_seconds, "Number", "Number"},
        {"minutes", builtin_function_minutes, "Number", "Number"},
        {"hours", builtin_function_hours, "Number", "Number"},
    };
    for (const auto& entry : expected) {
        SCOPED_TRACE(entry.name);
        // Stops the test when the name is absent, before registered() would throw on it.
        ASSERT_TRUE(global.builtin_functions.contains(entry.name));
        const Builtin_Function& builtin = registered(entry.name);
        EXPECT_EQ(builtin.identifier, entry.name);
        EXPECT_EQ(builtin.function, entry.function);
        EXPECT_EQ(builtin.arg_signature, entry.arg_signature);
        EXPECT_EQ(builtin.return_signature, entry.return_signature);
    }

    // A name already present takes the new entry in place of the old one.
    create_builtin_function("print", builtin_function_print, "Value", "");
    EXPECT_EQ(global.builtin_functions.size(), 6u);
    EXPECT_EQ(registered("print").function, builtin_function_print);
    EXPECT_EQ(registered("print").arg_signature, "Value");
    EXPECT_EQ(registered("print").return_signature, "");

    // A second initialisation builds the registry afresh.
    initialize_environment();
    // The size stays at six and print is println again, so the replacement made above did not
    // survive.
    EXPECT_EQ(global.builtin_functions.size(), 6u);
    EXPECT_EQ(registered("print").function, builtin_function_println);

    // Clears the global registry so that the tests after this one do not depend on it.
    deinitialize_environment();
    EXPECT_TRUE(global.builtin_functions.empty());
}

// ----- print and println -----

TEST(Print, WritesValuesBackToBackAndCountsThem) {
    // Declared ahead of the vectors, so that it is destroyed after the array whose elements it
    // stores.
    std::pmr::monotonic_buffer_resource arena;
    const std::vector<Value> none;
    const std::vector<Value> two = {Value{1.0}, Value{2.0}};
    const std::vector<Value> mixed = {Value{1.0}, array_of(&arena, {Value{2.0}, Value{3.0}})};

    // Without values even the prefix is left out, and the count returned is 0.
    auto empty = run_print(builtin_function_print, none, "P> ");
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(std::get<double>(empty.result), 0.0);

    auto numbers = run_print(builtin_function_print, two);
    // Nothing separates the values: 1 and 2 come out as "12", and the count is 2.
    EXPECT_EQ(numbers.text, "12");
    EXPECT_EQ(std::get<double>(numbers.result), 2.0);

    // The prefix comes once per call, not before nested values.
    EXPECT_EQ(printed(mixed, "P> "), "P> 1[2, 3]");
    // Texts are printed in quotes, but their content goes out as it is: inner quotes and line
    // breaks are not escaped, as the next check shows.
    EXPECT_EQ(printed(text("hello")), "\"hello\"");
    EXPECT_EQ(printed(text("say \"hi\"\n")), "\"say \"hi\"\n\"");

    // The empty value writes nothing but still counts.
    const std::vector<Value> nothing = {Value{}};
    auto blank = run_print(builtin_function_print, nothing, "P> ");
    // The prefix depends on how many values are passed, not on whether they write anything.
    EXPECT_EQ(blank.text, "P> ");
    EXPECT_EQ(std::get<double>(blank.result), 1.0);
}

// The line end is written even without values, while the prefix is not, so an empty call gives a
// bare line break. The line end does not add to the count.
TEST(Print, PrintlnEndsTheLine) {
    const std::vector<Value> none;
    const std::vector<Value> two = {Value{1.0}, text("a")};

    auto empty = run_print(builtin_function_println, none, "P> ");
    EXPECT_EQ(empty.text, "\n");
    EXPECT_EQ(std::get<double>(empty.result), 0.0);

    auto line = run_print(builtin_function_println, two, "P> ");
    EXPECT_EQ(line.text, "P> 1\"a\"\n");
    EXPECT_EQ(std::get<double>(line.result), 2.0);
}

TEST(Print, TextFormOfEachVariant) {
    std::pmr::monotonic_buffer_resource arena;
    // One statement is enough to make the span non-empty, which turns "{}" into "{...}"; its
    // content is never shown in the expected text.
    Statement_Sorn statements[1] = {};

    // Actor values hold only a pointer, so bob and rex live on the test's stack for as long as the
    // table below refers to them.
    Actor bob{"Bob", std::pmr::vector<std::pair<std::string_view, Value>>(&arena), {}, 1};
    bob.field_map.emplace_back("age", Value{30.0});

    Actor rex{"Rex", std::pmr::vector<std::pair<std::string_view, Value>>(&arena), {}, 2};
    rex.field_map.emplace_back("zeta", text("last letter"));
    rex.field_map.emplace_back("owner", Value{&bob});
    rex.field_map.emplace_back("tags", array_of(&arena, {Value{1.0}, text("x")}));
    rex.field_map.emplace_back("alpha", Value{});

    Enum colours{"Colours", std::pmr::vector<std::pair<std::string_view, double>>(&arena)};
    colours.field_map = {{"red", 0}, {"green", 1.5}, {"blue", -2}};

    struct Case {
        Value value;
        std::string_view expected;
    };
    // An empty value writes nothing wherever it stands: it leaves "alpha = " in an actor and two
    // commas around nothing in an array. For built-ins an empty return signature drops the arrow,
    // and an empty argument signature leaves bare parentheses. A script function prints the same
    // with or without its number.
    const Case cases[] = {
        {Value{}, ""},
        {Value{&bob}, "actor Bob{age = 30}"},
        // Members stay in the order they were put in.
        {Value{&rex},
         "actor Rex{zeta = \"last letter\", owner = actor Bob{age = 30}, tags = [1, \"x\"], "
         "alpha = }"},
        {Value{Enum{"Mood", std::pmr::vector<std::pair<std::string_view, double>>(&arena)}},
         "enum Mood {}"},
        {Value{colours}, "enum Colours {red = 0, green = 1.5, blue = -2}"},
        {Value{Function{7, "greet"}}, "greet()"},
        {Value{Function{std::nullopt, "wave"}}, "wave()"},
        {Value{Builtin_Function{"print", builtin_function_println, "..Value", "Number"}},
         "print(..Value) -> Number"},
        {Value{Builtin_Function{"type_of", builtin_function_type_of, "", ""}}, "type_of()"},
        {Value{Builtin_Function{"seconds", builtin_function_seconds, "Number", ""}},
         "seconds(Number)"},
        {Value{Sorn{"intro", {}}}, "sorn intro {}"},
        {Value{Sorn{"intro", statements}}, "sorn intro {...}"},
        {array_of(&arena, {}), "[]"},
        {array_of(&arena, {Value{1.0}, array_of(&arena, {text("a"), array_of(&arena, {})}),
                           Value{Sorn{"s", {}}}, Value{}, Value{2.5}}),
         "[1, [\"a\", []], sorn s {}, , 2.5]"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(printed(value), expected);
}

// Prints the entries as they are stored in the registry, so a signature changed at registration
// shows up here as well.
TEST(Print, RegisteredBuiltinsShowTheirSignatures) {
    initialize_environment();
    EXPECT_EQ(printed(global.builtin_functions.at("print")), "print(..Value) -> Number");
    EXPECT_EQ(printed(global.builtin_functions.at("type_of")), "type_of()");
    EXPECT_EQ(printed(global.builtin_functions.at("hours")), "hours(Number) -> Number");
    deinitialize_environment();
}

TEST(Print, ActorThatRefersBackToItselfEnds) {
    std::pmr::monotonic_buffer_resource arena;
    Actor bob{"Bob", std::pmr::vector<std::pair<std::string_view, Value>>(&arena), {}, 1};
    Actor ann{"Ann", std::pmr::vector<std::pair<std::string_view, Value>>(&arena), {}, 2};
    // Links the actors into cycles by pointer: bob to himself, bob to ann and back, and ann to
    // herself through an array.
    bob.field_map.emplace_back("self", Value{&bob});
    bob.field_map.emplace_back("friend", Value{&ann});
    ann.field_map.emplace_back("back", Value{&bob});
    ann.field_map.emplace_back("list", array_of(&arena, {Value{&ann}, Value{&bob}}));

    // An actor still being printed further out is written as its name with "{...}". While ann is
    // printed inside bob both are open, so her field back and both entries of her list are cut.
    // The array in between does not hide the open actors.
    EXPECT_EQ(printed(Value{&bob}),
              "actor Bob{self = actor Bob{...}, friend = actor Ann{back = actor Bob{...}, "
              "list = [actor Ann{...}, actor Bob{...}]}}");
    // The same actor twice side by side is no cycle.
    Actor cat{"Cat", std::pmr::vector<std::pair<std::string_view, Value>>(&arena), {}, 3};
    cat.field_map.emplace_back("lives", Value{9.0});
    // The first cat is finished before the second begins, so both are printed in full. The mark
    // must therefore be taken away when an actor ends, not kept for the whole call.
    EXPECT_EQ(printed(array_of(&arena, {Value{&cat}, Value{&cat}})),
              "[actor Cat{lives = 9}, actor Cat{lives = 9}]");
}

// Wraps the number 1 in 1100 arrays. The outermost 1001 are opened, the next value inside is
// replaced by "...", and the brackets already opened are still closed, so the number itself is
// never reached.
TEST(Print, NestingPastTheLimitIsCutShort) {
    std::pmr::monotonic_buffer_resource arena;
    // Built by moves: copying or destroying values recurses as deep as they nest.
    Value value{1.0};
    for (int i = 0; i < 1100; ++i) {
        Array outer{std::pmr::vector<Value>(&arena)};
        // The inner value is moved into the new array and the array into value, so a step costs
        // the same at any depth.
        outer.values.push_back(std::move(value));
        value = Value{std::move(outer)};
    }
    EXPECT_EQ(printed(value), std::string(1001, '[') + "..." + std::string(1001, ']'));
}

// ----- Order against the host's own output -----

void host_writes_to_the_descriptor(const char* text) {
    ssize_t written = ::write(STDOUT_FILENO, text, std::char_traits<char>::length(text));
    // Leaves the child at once with a status that host_output reports as "child failed", so a
    // failed write is not mistaken for wrong order.
    if (written < 0) std::_Exit(2);
}

// Writes through the C library and flushes at once, so its text too is in the file before the next
// step runs.
void host_writes_through_stdio(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// What a child process writes to standard output, a temporary file, when it writes "A", calls
// `print` on the number 1 and the text x, writes "B" and exits as a host does, running the
// exit-time clean-up.
std::string host_output(void (*host_write)(const char*), Builtin_Function_Type print) {
    // Both buffers are emptied before the fork. The child gets a copy of whatever they hold and
    // would write it into the file being checked.
    flush_output();
    std::fflush(stdout);
    std::FILE* file = std::tmpfile();
    // A failure of the set-up is returned as text, which matches no expected output and so names
    // its cause in the failed test.
    if (file == nullptr) return "no temporary file";
    pid_t child = ::fork();
    if (child < 0) {
        std::fclose(file);
        return "no child process";
    }
    if (child == 0) {
        ::dup2(::fileno(file), STDOUT_FILENO);
        // Runs in the child only, after its standard output has been pointed at the file; the
        // parent's descriptor is untouched.
        Interpreter interpreter;
        const Value values[] = {Value{1.0}, text("x")};
        host_write("A");
        print(&interpreter, std::span(values));
        host_write("B");
        // Ends the child here, so that it never returns into the test runner and goes on with the
        // remaining tests.
        std::exit(0);
    }
    // The parent waits for the child before reading, since the exit-time clean-up may still write.
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string written;
    // Parent and child share one file position, which the child has left at the end of its output.
    std::rewind(file);
    // The character is kept as an int so that EOF stays distinct from every byte value.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        written.push_back(static_cast<char>(c));
    std::fclose(file);
    // Checked after the file is closed, so both ways out release it; the partial output is dropped
    // when the child did not end with status 0.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return written;
}

// The text of print has to be out by the time the call returns, even without a line end. Were it
// kept until exit, the case "write, print" would give AB1"x" instead of A1"x"B.
TEST(Print, KeepsItsPlaceAmongTheHostsOwnOutput) {
    struct Case {
        const char* name;
        void (*host_write)(const char*);
        Builtin_Function_Type print;
        std::string_view expected;
    };
    const Case cases[] = {
        {"write, println", host_writes_to_the_descriptor, builtin_function_println, "A1\"x\"\nB"},
        {"write, print", host_writes_to_the_descriptor, builtin_function_print, "A1\"x\"B"},
        {"stdio, println", host_writes_through_stdio, builtin_function_println, "A1\"x\"\nB"},
        {"stdio, print", host_writes_through_stdio, builtin_function_print, "A1\"x\"B"},
    };
    for (const auto& [name, host_write, print, expected] : cases)
        EXPECT_EQ(host_output(host_write, print), expected) << name;
}

// ----- General number form -----

TEST(Print, GeneralNumberForm) {
    // A number has as many digits as it takes to read it back exactly, so 0.1 + 0.2 shows all of
    // 0.30000000000000004. The fixed form is used for decimal exponents from -4 to 5: 999999 stays
    // fixed and 1000000 becomes 1e+06, just as 0.0001 stays and 0.00001 becomes 1e-05. The
    // exponent has a sign and at least two digits. Negative zero keeps its sign, NaN shows none.
    struct Case {
        double number;
        std::string_view expected;
    };
    const Case cases[] = {
        {1, "1"},
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {12.5, "12.5"},
        {-100, "-100"},
        {0.1 + 0.2, "0.30000000000000004"},
        // Whole numbers of up to six digits stay fixed.
        {100000, "100000"},
        {999999, "999999"},
        {123456.7, "123456.7"},
        {1000000, "1e+06"},
        {1.5e6, "1.5e+06"},
        {-1234567, "-1.234567e+06"},
        {123456789012, "1.23456789012e+11"},
        {1e100, "1e+100"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        // Fixed down to an exponent of -4.
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {-0.000999, "-0.000999"},
        {0.00001, "1e-05"},
        {-1.5e-5, "-1.5e-05"},
        {1e-300, "1e-300"},
        {5e-324, "5e-324"},
        {0.0, "0"},
        {-0.0, "-0"},
        {nan, "NaN"},
        {-nan, "NaN"},
        {inf, "+Inf"},
        {-inf, "-Inf"},
    };
    for (const auto& [number, expected] : cases)
        EXPECT_EQ(printed(Value{number}), expected) << "for " << number;
}

// ----- string -----

std::string_view string_of(double number, std::pmr::memory_resource* arena) {
    Interpreter interpreter;
    interpreter.value_allocator = arena;
    return std::get<std::string_view>(call(builtin_function_string, {Value{number}}, &interpreter));
}

TEST(String, SignedFixedFormWithTwoDecimals) {
    std::pmr::monotonic_buffer_resource arena;
    struct Case {
        double number;
        std::string_view expected;
    };
    // The text has at most 32 bytes. 1e27 has 28 digits, and with the sign and ".00" that makes 1
    // + 28 + 3 = 32, so it just fits. 1e30 has 31 digits and would need 35, so the last three
    // bytes, here ".00", are cut. The largest double keeps its sign and first 31 digits. A
    // negative number that rounds to zero keeps its minus, as -0.001 does.
    const Case cases[] = {
        {3.14159, "+3.14"},
        {-2, "-2.00"},
        {0, "+0.00"},
        {-0.0, "-0.00"},
        {-0.001, "-0.00"},
        // Exact halves go to the even digit; anything else rounds from the float's exact value.
        {0.125, "+0.12"},
        {0.375, "+0.38"},
        {0.625, "+0.62"},
        {2.675, "+2.67"},  // just below 2.675
        {0.005, "+0.01"},  // just above 0.005
        {123456.7, "+123456.70"},
        {1e27, "+1000000000000000013287555072.00"},  // exactly 32 bytes
        {1e30, "+1000000000000000019884624838656"},  // 35 bytes cut to 32
        {1.7976931348623157e308, "+1797693134862315708145274237317"},
        {-1.7976931348623157e308, "-1797693134862315708145274237317"},
        {nan, "NaN"},
        {inf, "+Inf"},
        {-inf, "-Inf"},
    };
    for (const auto& [number, expected] : cases)
        EXPECT_EQ(string_of(number, &arena), expected) << "for " << number;
}

TEST(String, NumberTextComesFromTheValueAllocator) {
    alignas(16) char storage[64];
    // The null resource behind the 64 bytes refuses further memory, so the arena can serve the
    // text from storage or not at all.
    std::pmr::monotonic_buffer_resource arena(storage, sizeof storage,
                                              std::pmr::null_memory_resource());
    std::string_view result = string_of(-2, &arena);
    EXPECT_EQ(result, "-2.00");
    EXPECT_GE(result.data(), storage);
    // The buffer handed out is 32 bytes long although the text has only five, so the whole buffer
    // has to lie inside storage, not just the text.
    EXPECT_LE(result.data() + 32, storage + sizeof storage);
}

// Kept outside the test so that the logger, a lambda without captures, can reach it.
std::vector<std::string> logged;

TEST(String, AllocationIsAnnouncedToTheLogger) {
    std::pmr::monotonic_buffer_resource arena;
    // Empties what an earlier run of this test in the same process may have left.
    logged.clear();
    context_logger = [](Log_Level level, std::string_view message) {
        if (level == Log_Level::Info) logged.emplace_back(message);
    };
    string_of(1, &arena);
    // Takes the logger away at once, so that later tests do not write into the list; it also sets
    // up the second half of this test.
    context_logger = nullptr;
    // Exactly one message per conversion is expected, and it names the size of the 32-byte buffer.
    EXPECT_EQ(logged,
              std::vector<std::string>{"Interpreter allocating Number_Text_Buffer (size: 32)"});

    // The default logger discards the message: nothing reaches standard output.
    flush_output();
    testing::internal::CaptureStdout();
    string_of(1, &arena);
    flush_output();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(String, OtherVariants) {
    std::pmr::monotonic_buffer_resource arena;
    Actor bob{"Bob", std::pmr::vector<std::pair<std::string_view, Value>>(&arena), {}, 1};
    std::string_view hello = "hello";

    // A text comes back as the very same bytes.
    Value same = call(builtin_function_string, {Value{hello}});
    EXPECT_EQ(std::get<std::string_view>(same).data(), hello.data());
    EXPECT_EQ(std::get<std::string_view>(same).size(), hello.size());

    // Variants without a text form give the fixed word "undefined" and do not fail; an array is
    // not among them, because it ends the program.
    const Value undefined[] = {
        Value{Enum{"Mood", std::pmr::vector<std::pair<std::string_view, double>>(&arena)}},
        Value{Builtin_Function{"hours", builtin_function_hours, "Number", "Number"}},
        Value{Function{1, "greet"}},
        Value{&bob},
        Value{Sorn{"intro", {}}},
    };
    for (const Value& value : undefined)
        EXPECT_EQ(std::get<std::string_view>(call(builtin_function_string, {value})), "undefined");

    // A default-made value holds the first alternative, index 0, so an empty value is passed
    // through as empty and not turned into text.
    EXPECT_EQ(call(builtin_function_string, {Value{}}).index(), 0u);
}

// ----- type_of -----

TEST(TypeOf, NamesEachVariant) {
    std::pmr::monotonic_buffer_resource arena;
    Actor bob{"Bob", std::pmr::vector<std::pair<std::string_view, Value>>(&arena), {}, 1};
    struct Case {
        Value value;
        std::string_view expected;
    };
    // The name depends only on the alternative held, so a null actor pointer still gives "Actor"
    // without being followed; printing the same value is fatal. Built-ins and script functions
    // have different names.
    const Case cases[] = {
        {Value{Enum{"Mood", std::pmr::vector<std::pair<std::string_view, double>>(&arena)}},
         "Enum"},
        {Value{Builtin_Function{"seconds", builtin_function_seconds, "Number", "Number"}},
         "builtin.Function"},
        {Value{Function{std::nullopt, "greet"}}, "Function"},
        {Value{1.0}, "Number"},
        {text("hello"), "String"},
        {array_of(&arena, {}), "Array"},
        {Value{&bob}, "Actor"},
        {Value{static_cast<Actor*>(nullptr)}, "Actor"},
        {Value{Sorn{"intro", {}}}, "Sorn"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(std::get<std::string_view>(call(builtin_function_type_of, {value})), expected);

    // The empty value has no type name: the result is itself empty, not a text.
    EXPECT_EQ(call(builtin_function_type_of, {Value{}}).index(), 0u);

    initialize_environment();
    const Value& seconds = global.builtin_functions.at("seconds");
    EXPECT_EQ(std::get<std::string_view>(call(builtin_function_type_of, {seconds})),
              "builtin.Function");
    deinitialize_environment();
}

// ----- Durations -----

TEST(Durations, ScaleToMicroseconds) {
    auto number = [](Builtin_Function_Type function, double x) {
        return std::get<double>(call(function, {Value{x}}));
    };
    EXPECT_EQ(number(builtin_function_seconds, 1.5), 1.5e6);
    EXPECT_EQ(number(builtin_function_minutes, 1), 60e6);
    EXPECT_EQ(number(builtin_function_hours, 1), 3.6e9);
    EXPECT_EQ(number(builtin_function_seconds, -0.25), -250000);

    // Multiplied left to right, one factor at a time.
    for (double x : {0.1, 1.0 / 3.0, 7e-7, 1e300}) {
        // Compared exactly on purpose: floating-point products depend on their order, so x *
        // 60000000 may differ in the last bit from the two-step form.
        EXPECT_EQ(number(builtin_function_minutes, x), (x * 1000000) * 60);
        EXPECT_EQ(number(builtin_function_hours, x), ((x * 1000000) * 60) * 60);
    }
    // 1e300 grows to 1e306, then 6e307, and the second factor of 60 passes the largest double of
    // about 1.8e308, which gives infinity and not an error.
    EXPECT_EQ(number(builtin_function_hours, 1e300), inf);
    // NaN is unequal to itself, so it needs isnan in place of a comparison.
    EXPECT_TRUE(std::isnan(number(builtin_function_seconds, nan)));
}

// ----- Fatal checks -----

TEST(BuiltinFatalChecks, ArgumentCount) {
    // A regular expression for the end of the standard error output, hence the escaped parentheses
    // and the final "$". EXPECT_EXIT runs the call in a child process, so the exit with code 1
    // does not end the test run.
    const char* count = "runtime assertion: len\\(values\\) == 1\n$";
    EXPECT_EXIT(call(builtin_function_type_of, {}), testing::ExitedWithCode(1), count);
    EXPECT_EXIT(call(builtin_function_string, {Value{1.0}, Value{2.0}}), testing::ExitedWithCode(1),
                count);
    EXPECT_EXIT(call(builtin_function_seconds, {}), testing::ExitedWithCode(1), count);
    EXPECT_EXIT(call(builtin_function_minutes, {Value{1.0}, Value{1.0}}),
                testing::ExitedWithCode(1), count);
    EXPECT_EXIT(call(builtin_function_hours, {}), testing::ExitedWithCode(1), count);
}

// A text is not converted even when it looks like a number: "1" is refused just like an empty
// value or a function.
TEST(BuiltinFatalChecks, DurationOfSomethingOtherThanANumber) {
    const char* not_number = "runtime assertion: ok\n$";
    EXPECT_EXIT(call(builtin_function_seconds, {text("1")}), testing::ExitedWithCode(1),
                not_number);
    EXPECT_EXIT(call(builtin_function_minutes, {Value{}}), testing::ExitedWithCode(1), not_number);
    EXPECT_EXIT(call(builtin_function_hours, {Value{Function{1, "f"}}}), testing::ExitedWithCode(1),
                not_number);
}

TEST(BuiltinFatalChecks, StringOfAnArrayIsNotImplemented) {
    std::pmr::monotonic_buffer_resource arena;
    EXPECT_EXIT(call(builtin_function_string, {array_of(&arena, {Value{1.0}})}),
                testing::ExitedWithCode(1),
                "runtime assertion: This feature is not implemented\\.\n$");
}

// The null resource throws on allocation; the built-in must turn that into its own fatal message
// and exit code and not let the exception out.
TEST(BuiltinFatalChecks, ValueAllocatorWithoutMemory) {
    EXPECT_EXIT(string_of(1, std::pmr::null_memory_resource()), testing::ExitedWithCode(1),
                "runtime assertion: Couldn't allocate\n$");
}

// Unlike type_of, printing has to read the actor's name and fields, so a null pointer ends the
// program with a message.
TEST(BuiltinFatalChecks, PrintOfAMissingActor) {
    const std::vector<Value> values = {Value{static_cast<Actor*>(nullptr)}};
    EXPECT_EXIT(
        {
            Interpreter interpreter;
            builtin_function_print(&interpreter, values);
        },
        testing::ExitedWithCode(1), "runtime assertion: actor != nil\n$");
}

}  // namespace
}  // namespace quillow
