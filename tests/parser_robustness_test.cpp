/*
 * Throws whole scripts at the lexer and parser and checks that every parse ends in order, whatever
 * the input. A sample script is parsed in full and cut at every byte, random words are strung
 * together, and nesting is driven past the limit; expect_orderly_parse holds the rules for the cut
 * and random input. Peak_Resource counts memory so that growth can be compared between a small and
 * a large script. The last test finds the deepest nesting accepted and parses it again on a thread
 * with a limited stack. The environment must be initialized before any of these parses.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory_resource>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/script_generator.hpp"
#include "fuzz/script_road.hpp"
#include "quillow/lexer/lexer.hpp"
#include "quillow/parser/parser.hpp"
#include "quillow/quillow.hpp"

namespace quillow {
namespace {

// Every construct of the language, written as a writer would.
constexpr std::string_view sample_script = R"(// The lighthouse keeper's visit.
var visits = 0
var gold = 12
var inventory = ["rope", "lamp", [1, 2], f(3, 4)]
enum Mood { Calm, Angry = 2, Sad }
function has_item(string)
function play_sound(string, number)
actor keeper { name = "The Keeper", mood = Mood.Calm }
actor maren { name = "Maren" mood = Mood.Sad, }
visits += 1
inventory[0] = "oil"

sorn lighthouse {
    keeper: "You came back." $rainbow " Again." #1
    maren {mood = Mood.Angry, 2}: "Only for the lamp." if gold >= 10 #2 {
        -> "Give me the lamp." #3
            keeper: give_item("lamp") for 1.5 async "give"
            join "give"
            gold -= 10
        -> if !has_item("rope") then "What about rope?" #4
            keeper: $shake "Rope?" #5
            jump harbour
        -> "Never mind." #
    }
    /* The keeper walks /* slowly */ away. */
    keeper: walk_to("door", 3) async
    if visits > 2 {
        play_sound("gull", 0.5)
        wait 2
    }
    if (gold - 3) * 2 > visits then exit
    join "give", "walk"
    join
    keeper: "Goodnight."
}
sorn harbour {}
)";

// A parse that ends in order: the flag matches the errors, a parse without errors keeps no failed
// statement, the cursor stayed inside the tokens, every error names a real token, and every ID
// site lies inside the script.
void expect_orderly_parse(std::string_view script) {
    if (!environment_was_initialized()) initialize_environment();
    std::pmr::monotonic_buffer_resource memory;
    auto [lexer, lexed] = lexer_create(script, Lexer_Options{}, &memory);
    if (!lexer->errors.empty()) return;  // parser_create refuses it by a fatal check
    auto [parser, ok] = parser_create(lexer, &memory);
    ASSERT_NE(parser, nullptr);
    // The flag must be true exactly when no error was recorded, so a caller may go by either.
    EXPECT_EQ(ok, parser->errors.empty());
    EXPECT_FALSE(ok && quillow_fuzz::holds_failure(parser));
    // Equal is allowed, since a parse that read everything stops one past the last token.
    EXPECT_LE(parser->index, static_cast<int64_t>(lexer->tokens.size()));
    // Every depth guard taken on the way down has been given back, also when the parse was halted
    // deep inside.
    EXPECT_EQ(parser->depth, 0);
    for (const Parser_Error& error : parser->errors) {
        if (const auto* e = std::get_if<Parser_Error_Unexpected_Token>(&error)) {
            // Invalid is the kind of the all-zero token that failed steps return. An error holding
            // it would have no position to show.
            EXPECT_NE(e->token.kind, Token_Kind::Invalid);
        }
        if (const auto* e = std::get_if<Parser_Error_Non_Expected_Token>(&error)) {
            EXPECT_NE(e->got.kind, Token_Kind::Invalid);
        }
        if (const auto* e = std::get_if<Parser_Error_Custom>(&error)) {
            EXPECT_NE(e->token.kind, Token_Kind::Invalid);
        }
    }
    if (parser->halted) {
        // A halted parse must leave its reason behind, or the rest of the script would be dropped
        // without a word.
        ASSERT_FALSE(parser->errors.empty());
        EXPECT_EQ(parser->status, Parser_Status::Strong_Error);
    }

    const auto size = static_cast<int64_t>(script.size());
    // A lambda cannot name itself, so it is passed to itself as `self` in order to go down through
    // the options of a dialogue into the statements they hold.
    auto check_sites = [&](auto&& self, std::span<const Statement_Sorn> statements) -> void {
        for (const Statement_Sorn& statement : statements) {
            const auto* dialogue =
                std::get_if<AST_Node_Statement_Sorn_Dialogue>(&statement.statement);
            if (dialogue == nullptr) continue;
            // The dialogue's text stands before the place of its ID, so 0 is not possible. The
            // script's size is, when the dialogue ends the script.
            EXPECT_GT(dialogue->id_site, 0);
            EXPECT_LE(dialogue->id_site, size);
            for (const auto& option : dialogue->options) {
                EXPECT_GT(option.id_site, 0);
                EXPECT_LE(option.id_site, size);
                self(self, option.statements);
            }
        }
    };
    for (const AST_Node_Declaration& declaration : parser->statements)
        if (const auto* sorn = std::get_if<AST_Node_Assignment_Sorn>(&declaration))
            check_sites(check_sites, sorn->statements);
}

TEST(ParserRobustness, SampleScriptParsesWithoutErrors) {
    initialize_environment();
    std::pmr::monotonic_buffer_resource memory;
    auto [lexer, lexed] = lexer_create(sample_script, Lexer_Options{}, &memory);
    ASSERT_TRUE(lexed);
    auto [parser, ok] = parser_create(lexer, &memory);
    EXPECT_TRUE(ok);
    // Three variables, the enum, two functions, two actors, two assignments and two sorns make
    // twelve.
    EXPECT_EQ(parser->statements.size(), 12u);
}

TEST(ParserRobustness, SampleCutAtEveryByteEndsInOrder) {
    // The bound is inclusive, so the last round takes the whole sample and the first an empty
    // script. Cuts that the lexer refuses return early in expect_orderly_parse.
    for (std::size_t cut = 0; cut <= sample_script.size(); ++cut) {
        SCOPED_TRACE(cut);
        expect_orderly_parse(sample_script.substr(0, cut));
        // Stops at the first bad cut, since its neighbours would mostly repeat the same failure.
        if (HasFailure()) return;
    }
}

TEST(ParserRobustness, RandomTokenSoupsEndInOrder) {
    constexpr std::string_view vocabulary[] = {
        "sorn",     "s",        "{",     "}",    "(",      ")",          "[",    "]",   ":",
        ",",        ".",        "->",    "=",    "+=",     "-=",         "*=",   "/=",  "==",
        "!=",       "<",        ">=",    "+",    "-",      "*",          "/",    "!",   "if",
        "then",     "for",      "async", "jump", "join",   "wait",       "exit", "var", "enum",
        "actor",    "function", "a",     "walk", "\"hi\"", "\"\"",       "1",    "2.5", "true",
        "$rainbow", "$shake",   "$true", "#",    "#1a",    "#123456789",
    };
    // A fixed seed, and plain remainders in place of the library's distributions, whose results
    // differ between implementations, so a failing soup comes back on every run.
    std::mt19937 random(20240611);
    for (int soup = 0; soup < 3000; ++soup) {
        // Every second soup starts inside a sorn, so that statements are reached; at the top level
        // most words would end the parse at once.
        std::string script = soup % 2 == 0 ? "sorn s { " : "";
        const auto length = random() % 120;
        for (uint32_t i = 0; i < length; ++i) {
            script += vocabulary[random() % std::size(vocabulary)];
            // The space keeps neighbours apart: "a" and "1" must stay two tokens and not become
            // one name.
            script += ' ';
        }
        script += '\n';
        // The trace prints the script itself, so a failure can be replayed without the generator.
        SCOPED_TRACE(script);
        expect_orderly_parse(script);
        if (HasFailure()) return;
    }
}

// Each nested level counts once; far too deep input ends in an error, not in a crash.
TEST(ParserRobustness, DeepNestingEndsInAnError) {
    struct Nest {
        std::string_view head;
        std::string_view level;
        std::string_view tail;
    };
    const Nest nests[] = {
        {"sorn s { ", "if x then ", "exit }"},
        {"sorn s { ", "if x { ", "exit"},
        {"sorn s { ", "a: \"x\" { -> \"y\" ", "exit"},
        {"sorn s { a {", "(", "1"},
    };
    for (const Nest& nest : nests) {
        SCOPED_TRACE(nest.level);
        std::string script(nest.head);
        // No level is closed by the script, because the parse must halt long before it reaches the
        // tail.
        for (int i = 0; i < 100000; ++i)
            script += nest.level;
        script += nest.tail;
        script += '\n';
        std::pmr::monotonic_buffer_resource memory;
        initialize_environment();
        auto [lexer, lexed] = lexer_create(script, Lexer_Options{}, &memory);
        auto [parser, ok] = parser_create(lexer, &memory);
        EXPECT_FALSE(ok);
        ASSERT_FALSE(parser->errors.empty());
        // The last error is enough to look at: the depth error halts the parse, and nothing is
        // recorded after it.
        const auto* last = std::get_if<Parser_Error_Custom>(&parser->errors.back());
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->message, "Nesting is too deep.");
        EXPECT_EQ(parser->depth, 0);
    }
}

// Counts the requests, the bytes asked for in all and the bytes held at the peak, on top of the
// default heap, and gives back at the end what is still held (the library never frees a lexer or
// a parser).
struct Peak_Resource : std::pmr::memory_resource {
    // Kept for each block because the heap must be given the same size and alignment back that it
    // was asked for.
    struct Held {
        std::size_t bytes;
        std::size_t alignment;
    };
    std::unordered_map<void*, Held> held;
    std::size_t current = 0;
    std::size_t peak = 0;
    std::size_t requests = 0;
    std::size_t requested = 0;

    ~Peak_Resource() override {
        for (auto [pointer, block] : held)
            std::pmr::new_delete_resource()->deallocate(pointer, block.bytes, block.alignment);
    }
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        // Allocated before anything is counted, so a request that throws leaves the numbers as
        // they were.
        void* pointer = std::pmr::new_delete_resource()->allocate(bytes, alignment);
        held[pointer] = {bytes, alignment};
        ++requests;
        // This total does not fall when blocks are freed, while `current` does. A list that grows
        // from 64 to 128 bytes asks for 192 in all, holds 192 while both blocks live and 128
        // afterwards.
        requested += bytes;
        current += bytes;
        peak = std::max(peak, current);
        return pointer;
    }
    void do_deallocate(void* pointer, std::size_t bytes, std::size_t alignment) override {
        // Forgotten before it is freed, or the destructor would free the same block again.
        held.erase(pointer);
        current -= bytes;
        std::pmr::new_delete_resource()->deallocate(pointer, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer by this macro, Clang by __has_feature. That test sits in an
// #if of its own because a compiler without __has_feature could not read the line.
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

#if defined(NDEBUG)
// NDEBUG stands in for "optimized" here, as there is no portable macro for the optimization level
// itself.
constexpr bool optimized = true;
#else
constexpr bool optimized = false;
#endif

// The work of lexing and parsing is counted, not timed, so that no load on the machine can tip
// the check (the benchmarks keep the times): four times the script takes about four times the
// requests and the bytes, the bytes within the slack of lists that grow by doubling, while work
// that grows with the square of the script would take sixteen times as many.
TEST(ParserScaling, LinearAllocationsAndBoundedMemory) {
    initialize_environment();
    struct Usage {
        double requests = 0;
        double requested = 0;
        double peak = 0;
        double lexer_peak = 0;
    };
    auto usage_of = [](const std::string& script) {
        // Each script gets a resource of its own, so the counts of one do not run into the
        // other's.
        Peak_Resource memory;
        auto [lexer, lexed] = lexer_create(script, Lexer_Options{}, &memory);
        // Read before the parser starts. Both share the resource and the lexer's blocks stay held,
        // so the later peak covers the two together.
        const std::size_t lexer_peak = memory.peak;
        auto [parser, ok] = parser_create(lexer, &memory);
        EXPECT_TRUE(ok);
        return Usage{static_cast<double>(memory.requests), static_cast<double>(memory.requested),
                     static_cast<double>(memory.peak), static_cast<double>(lexer_peak)};
    };
    const std::string small = quillow_bench::generate_script(1u << 20);
    const std::string large = quillow_bench::generate_script(4u << 20);
    const Usage small_usage = usage_of(small);
    const Usage large_usage = usage_of(large);

    // Taken from the real lengths, so the limits below hold even if the generator does not meet
    // the asked size to the byte.
    const double size_ratio = static_cast<double>(large.size()) / static_cast<double>(small.size());
    const double requests_ratio = large_usage.requests / small_usage.requests;
    const double bytes_ratio = large_usage.requested / small_usage.requested;
    const double script_bytes = static_cast<double>(large.size());
    std::printf("%.2fx the script: %.2fx the requests, %.2fx the bytes\n", size_ratio,
                requests_ratio, bytes_ratio);
    std::printf("peak memory: %.2fx the script (lexer %.2fx, parser %.2fx)\n",
                large_usage.peak / script_bytes, large_usage.lexer_peak / script_bytes,
                (large_usage.peak - large_usage.lexer_peak) / script_bytes);
    // With four times the script this allows 5 times the requests, and the line below 6 times the
    // bytes. Quadratic work, at 16 times, would fail both by far.
    EXPECT_LE(requests_ratio, 1.25 * size_ratio);
    EXPECT_LE(bytes_ratio, 1.5 * size_ratio);
    // For a script of 4 MiB this is a ceiling of 64 MiB for lexer and parser together.
    EXPECT_LE(large_usage.peak, 16 * script_bytes);
}

// Carries the script into the thread and the results out. The script is only pointed to, so it
// must outlive the thread.
struct Threaded_Parse {
    const std::string* script = nullptr;
    bool ok = false;
    std::string last_error;
};

// Has the signature that pthread_create asks for. It does not initialize the environment, so the
// caller must have done that before the thread starts.
void* parse_script(void* argument) {
    auto* run = static_cast<Threaded_Parse*>(argument);
    std::pmr::monotonic_buffer_resource memory;
    auto [lexer, lexed] = lexer_create(*run->script, Lexer_Options{}, &memory);
    auto [parser, ok] = parser_create(lexer, &memory);
    run->ok = ok;
    // The message is copied into the run because the parser's memory ends with this function. It
    // stays empty if the last error is of another type.
    if (!parser->errors.empty())
        if (const auto* last = std::get_if<Parser_Error_Custom>(&parser->errors.back()))
            run->last_error = last->message;
    return nullptr;
}

// Parses on a thread of its own with `stack_bytes` of stack, as a game host's worker would.
Threaded_Parse parse_on_thread(const std::string& script, std::size_t stack_bytes) {
    Threaded_Parse run;
    run.script = &script;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    EXPECT_EQ(pthread_attr_setstacksize(&attributes, stack_bytes), 0);
    pthread_t thread;
    EXPECT_EQ(pthread_create(&thread, &attributes, parse_script, &run), 0);
    // The thread writes into `run` on this function's stack, so it must have finished before the
    // result is read and returned.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return run;
}

// The deepest nesting that the parser accepts, in each form, parses within 1 MiB of stack. Frames
// of unoptimized or sanitized code are several times larger, so those builds are given more.
TEST(ParserRobustness, TheDeepestNestingParsesWithinOneMebibyteOfStack) {
    const std::size_t stack_bytes = optimized && !sanitized ? std::size_t{1} << 20 : 64u << 20;
    struct Form {
        std::string_view head;
        std::string_view level;
        std::string_view middle;
        std::string_view close;
        std::string_view tail;
    };
    // `close` is empty where a level needs no end of its own, as with a minus sign or "if x then".
    // For the others it is repeated as often as `level`.
    const Form forms[] = {
        {"var x = ", "(", "1", ")", ""},
        {"var x = ", "[", "1", "]", ""},
        {"var x = ", "-", "1", "", ""},
        {"sorn s { ", "if x { ", "exit ", "} ", "}"},
        {"sorn s { ", "if x then ", "exit ", "", "}"},
        {"sorn s { ", "a: \"x\" { -> \"y\" ", "exit ", "} ", "}"},
    };
    initialize_environment();
    for (const Form& form : forms) {
        SCOPED_TRACE(form.level);
        // For the first form nested(2) gives "var x = ((1))" and a line break.
        auto nested = [&](int levels) {
            std::string script(form.head);
            for (int i = 0; i < levels; ++i)
                script += form.level;
            script += form.middle;
            for (int i = 0; i < levels; ++i)
                script += form.close;
            script += form.tail;
            script += '\n';
            return script;
        };
        // The deepest form accepted, found on the main thread's larger stack.
        int deepest = 0;
        // A search by halving steps, which relies on every depth below an accepted one being
        // accepted too. If 5 were the deepest, the steps down to 8 fail, 4 is taken, 6 fails and 5
        // is taken. It can reach 2047 at most.
        for (int step = 1024; step > 0; step /= 2)
            if (parse_on_thread(nested(deepest + step), 64u << 20).ok) deepest += step;
        // The slack of two leaves room for levels that the surrounding construct and the innermost
        // one take for themselves.
        EXPECT_GE(deepest, parser_max_depth - 2);
        EXPECT_EQ(parse_on_thread(nested(deepest + 1), 64u << 20).last_error,
                  "Nesting is too deep.");

        // Now with the small stack: a form whose frames have grown too large would overflow it
        // here, although the search above went through.
        Threaded_Parse run = parse_on_thread(nested(deepest), stack_bytes);
        EXPECT_TRUE(run.ok);
        // One level more must also end in the error on the small stack, as the guard refuses it
        // before the stack runs out.
        EXPECT_EQ(parse_on_thread(nested(deepest + 1), stack_bytes).last_error,
                  "Nesting is too deep.");
    }
}

}  // namespace
}  // namespace quillow
