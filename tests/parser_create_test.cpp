/*
 * Drives parser_create from script text to a finished parser and pins what comes back: the
 * declarations kept, the flag, the errors and the cursor. create_over lexes and parses one script
 * and renders the outcome into strings for a table of cases. Two memory resources then make
 * allocations fail, one at every request and one at a chosen request, while a collecting logger
 * shows which way a failed parse ended. The last test pins the order of the fatal checks. A parse
 * needs an initialized environment, and the lexer must live as long as the parser that reads its
 * tokens.
 */
#include <gtest/gtest.h>

#include <memory_resource>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "tests/parser_test_support.hpp"
#include "tests/tree_render.hpp"

namespace quillow::test {
namespace {

// What is left of one parse once its memory is gone. The strings own their text, so a case can
// compare them after create_over has returned.
struct Created {
    std::string declarations;  // one per line
    bool ok = false;
    std::string errors;
    // The cursor after the parse, counted in tokens: "var x = 1" has four, so a full parse leaves
    // 4.
    int64_t index = 0;
};

Created create_over(std::string_view script) {
    if (!environment_was_initialized()) initialize_environment();
    std::pmr::monotonic_buffer_resource memory;
    auto [lexer, lexed] = lexer_create(script, Lexer_Options{}, &memory);
    // parser_create ends the process on a lexer with errors, so a script that the lexer refuses is
    // named here first.
    EXPECT_TRUE(lexer->errors.empty()) << script;
    auto [parser, ok] = parser_create(lexer, &memory);
    // Errors and declarations are rendered before the return, because lexer and parser live in
    // `memory`, which is released there.
    Created created{"", ok, render_errors(parser), parser->index};
    for (const auto& declaration : parser->statements)
        created.declarations += render_declaration(declaration) + "\n";
    return created;
}

struct Case {
    std::string_view script;
    std::string_view declarations;
    bool ok;
    std::string_view errors;
    int64_t index;
};

TEST(ParserCreate, TheStatusDecidesWhetherADeclarationIsKept) {
    // Take "var x = 1 var = 2". The first declaration uses tokens 0 to 3; the second consumes
    // `var` and fails at the "=", which leaves the cursor at 5. That weak error lets another pass
    // begin there, and this pass ends the parse with a strong error without moving the cursor.
    const Case cases[] = {
        {"var x = 1\n", "Var x = 1\n", true, "", 4},
        {"// nothing but a comment\n", "", true, "", 0},
        {"", "", true, "", 0},
        {"var x = 1 sorn s { a: \"Hi\" }\n", "Var x = 1\nSorn s { 1: Dialogue a \"Hi\" }\n", true,
         "", 11},
        // After a weak error no declaration joins the list, but the errors of later ones are
        // still collected; the "=" is where the next pass begins.
        {"var = var y = 2\n", "", false,
         "Non_Expected_Token(expected Identifier, got Equal @1:5, current Keyword_Var \"var\" "
         "@1:1)\n"
         "Unexpected_Token(Equal @1:5)\n",
         1},
        {"var x = 1 var = 2\n", "Var x = 1\n", false,
         "Non_Expected_Token(expected Identifier, got Equal @1:15, current Keyword_Var \"var\" "
         "@1:11)\n"
         "Unexpected_Token(Equal @1:15)\n",
         5},
        {"var a = 1 sorn s { b: walk() async \"\" } var c = 2 var d 3\n", "Var a = 1\n", false,
         "Custom(\"Cannot assign empty tag for this asynchronous action\" at String_Literal \"\" "
         "@1:37)\n"
         "Non_Expected_Token(expected Equal, got Number_Literal 3 @1:57, current Identifier "
         "\"d\" @1:55)\n"
         "Unexpected_Token(Number_Literal 3 @1:57)\n",
         21},
        // A value that cannot start is a weak error like the others: nothing is kept after it.
        {"var x = ) var y = 2\n", "", false,
         "Custom(\"Expected an expression.\" at Parentheses_Right @1:9)\n", 8},
        {"exit\n", "", false, "Unexpected_Token(Keyword_Exit \"exit\" @1:1)\n", 0},
        {")\n", "", false, "Unexpected_Token(Parentheses_Right @1:1)\n", 0},
        {"var x = 1 exit var y = 2\n", "Var x = 1\n", false,
         "Unexpected_Token(Keyword_Exit \"exit\" @1:11)\n", 4},
        // A script cut inside a declaration ends at once.
        {"var x = 1 sorn s { a: \"Hi\"\n", "Var x = 1\n", false,
         "Custom(\"Unexpected end of script.\" at String_Literal \"Hi\" @1:23)\n", 10},
        {"function f(\n", "Function f()\n", true, "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Created created = create_over(c.script);
        EXPECT_EQ(created.declarations, c.declarations);
        EXPECT_EQ(created.ok, c.ok);
        EXPECT_EQ(created.errors, c.errors);
        EXPECT_EQ(created.index, c.index);
    }
}

TEST(ParserCreate, KeepsTheLexerAndTheAllocator) {
    initialize_environment();
    std::pmr::monotonic_buffer_resource memory;
    auto [lexer, lexed] = lexer_create("var x = 1\n", Lexer_Options{}, &memory);
    auto [parser, ok] = parser_create(lexer, &memory);
    ASSERT_NE(parser, nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(parser->lexer, lexer);
    EXPECT_EQ(parser->allocator, &memory);
    EXPECT_EQ(parser->status, Parser_Status::Ok);
    // The kind last asked for by parser_expect stays in the record even after it matched; here it
    // is the "=" of the declaration.
    EXPECT_EQ(parser->expected_token, Token_Kind::Equal);
}

// A resource that has no memory to give.
struct Exhausted_Resource : std::pmr::memory_resource {
    void* do_allocate(std::size_t, std::size_t) override { throw std::bad_alloc(); }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

TEST(ParserCreate, WithoutMemoryForTheRecordReturnsNoParser) {
    initialize_environment();
    std::pmr::monotonic_buffer_resource memory;
    auto [lexer, lexed] = lexer_create("var x = 1\n", Lexer_Options{}, &memory);
    // Only the parser gets this resource. The lexer was made from `memory`, so the first thing to
    // fail is the parser's own record.
    Exhausted_Resource exhausted;
    testing::internal::CaptureStderr();
    auto [parser, ok] = parser_create(lexer, &exhausted);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not allocate parser.\n");
    EXPECT_EQ(parser, nullptr);
    EXPECT_FALSE(ok);
}

// Refuses its `refused`-th request, counted from 1, and serves every other one; all it served goes
// with it.
struct Refusing_Resource : std::pmr::memory_resource {
    // With 0 nothing is refused, because the count is raised before it is compared and so starts
    // at 1. The resource then serves as a plain counter.
    explicit Refusing_Resource(std::size_t refused) : refused(refused) {}
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (++requests == refused) {
            // Noted before the throw, so that the test can tell what kind of request was refused:
            // text asks for alignment 1. It stays 0 while nothing has been refused.
            refused_alignment = alignment;
            throw std::bad_alloc();
        }
        return served.allocate(bytes, alignment);
    }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
    std::size_t refused;
    std::size_t requests = 0;
    std::size_t refused_alignment = 0;
    std::pmr::monotonic_buffer_resource served;
};

// Shared between record_log, which has no state of its own, and the test that reads it. It must be
// cleared before each parse, or lines of an earlier one would be counted again.
std::vector<std::string> logged;

void record_log(Log_Level, std::string_view message) {
    logged.emplace_back(message);
}

std::string render_declarations(const Parser* parser) {
    std::string rendered;
    for (const auto& declaration : parser->statements)
        rendered += render_declaration(declaration) + "\n";
    return rendered;
}

// Each request that a parse makes fails in turn. The parse then ends in the failure the parser
// defines (no parser for want of its record; a node's or list's log line), or in std::bad_alloc
// out of parser_create, as its header says; a text that cannot be had is empty without a word, as
// compile-time results are. Otherwise the tree is the whole one.
TEST(ParserCreate, EveryFailedAllocationEndsInADefinedWay) {
    constexpr std::string_view script = R"(var inventory = ["rope", [1, 2], f(3, 4)]
enum Mood { Calm, Angry = 2 }
function has_item(string)
actor maren { name = "Maren", mood = Mood.Calm }
inventory[0] = -gold + (1 * 2)
sorn lighthouse {
    maren {mood = Mood.Angry, 2}: "Only " $rainbow "for the lamp." if gold >= 10 #2 {
        -> "Give me the lamp." #3
            maren: give_item("lamp") for 1.5 async "give"
            join "give", "walk"
        -> if !has_item("rope") then "Rope?" #4
            maren: $shake "Rope?" {
                -> "Yes." if gold > 1 then exit
            }
    }
    if visits > 2 { wait 2 }
    if gold > 3 then maren: "Bye."
}
)";
    initialize_environment();
    // The lexer has its own memory and is reused by every parse below, so the numbered requests
    // are the parser's alone.
    std::pmr::monotonic_buffer_resource lexer_memory;
    auto [lexer, lexed] = lexer_create(script, Lexer_Options{}, &lexer_memory);
    ASSERT_TRUE(lexed);

    // The run without a refusal gives both the number of requests to go through and the tree to
    // compare with.
    Refusing_Resource counting(0);
    auto [whole, whole_ok] = parser_create(lexer, &counting);
    ASSERT_TRUE(whole_ok);
    const std::string whole_tree = render_declarations(whole);

    context_logger = record_log;
    int thrown = 0;
    int reported = 0;
    // The parse runs the same way each time up to the refusal, so each number from 1 to the
    // counted total hits a request that is really made.
    for (std::size_t refused = 1; refused <= counting.requests; ++refused) {
        SCOPED_TRACE(refused);
        Refusing_Resource refusing(refused);
        logged.clear();
        // Google Test allows one stderr capture at a time, so the normal path and the catch below
        // must each end this one before the next round starts another.
        testing::internal::CaptureStderr();
        try {
            auto [parser, ok] = parser_create(lexer, &refusing);
            std::string error_output = testing::internal::GetCapturedStderr();
            if (parser == nullptr) {
                // The record is the parser's first request, so a null parser may come from refusal
                // 1 alone.
                EXPECT_EQ(refused, 1u);
                EXPECT_EQ(error_output, "Could not allocate parser.\n");
                continue;
            }
            EXPECT_EQ(error_output, "");
            // Levels and lists that were open at the failure must have been closed on the way out,
            // or these counts would stay above 0.
            EXPECT_EQ(parser->depth, 0);
            EXPECT_EQ(parser->open_lists, 0u);
            if (!logged.empty()) {
                ++reported;
                for (const std::string& line : logged)
                    EXPECT_TRUE(line.starts_with("FATAL ERROR: Could not allocate new node '"))
                        << line;
            } else if (refusing.refused_alignment != 1) {
                // Nothing was logged and the refused request was not for text, so the tree must
                // have lost nothing. After a refused text it may hold an empty string instead, and
                // is therefore not compared.
                EXPECT_TRUE(ok);
                EXPECT_EQ(render_declarations(parser), whole_tree);
            }
        } catch (const std::bad_alloc&) {
            // Ends the capture and drops its text; without this the next round could not start its
            // own.
            testing::internal::GetCapturedStderr();
            ++thrown;
        }
    }
    // Taken off again so that later tests in the same process do not log into this vector.
    context_logger = nullptr;
    // Both ways are taken: lists and nodes log, the list of declarations throws.
    EXPECT_GT(reported, 0);
    EXPECT_GT(thrown, 0);
}

// The checks come in a fixed order: each case breaks its own precondition and every later one.
TEST(ParserCreateDeathTest, FatalChecksInOrder) {
    initialize_environment();
    std::pmr::monotonic_buffer_resource memory;
    auto [bad_lexer, lexed] = lexer_create("x ; y\n", Lexer_Options{}, &memory);
    ASSERT_FALSE(bad_lexer->errors.empty());
    // Built directly and not by lexer_create, so it holds no errors and passes the first two
    // checks, which leaves the environment check to fail.
    Lexer empty_lexer(&memory);

    // The statement of each EXPECT_EXIT runs in a child process, so deinitializing the environment
    // there leaves it initialized here for the cases and tests that follow.
    EXPECT_EXIT(
        {
            deinitialize_environment();
            parser_create(nullptr, &memory);
        },
        testing::ExitedWithCode(1), "runtime assertion: lexer != nil\n");
    EXPECT_EXIT(
        {
            deinitialize_environment();
            parser_create(bad_lexer, &memory);
        },
        testing::ExitedWithCode(1), "runtime assertion: Can't parse from an unsuccessful lexer.\n");
    EXPECT_EXIT(
        {
            deinitialize_environment();
            parser_create(&empty_lexer, &memory);
        },
        testing::ExitedWithCode(1),
        "runtime assertion: Environment was not initialized. Call initialize_environment\\(\\) "
        "before any other quillow function.\n");
}

}  // namespace
}  // namespace quillow::test
