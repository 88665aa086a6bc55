#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory_resource>
#include <new>
#include <string>

#include "tests/parser_test_support.hpp"

namespace quillow {
namespace {

using test::parser_over_script;
using test::render_errors;

// Counts what is taken from it, so a test can see which allocations a step makes.
struct Counting_Resource : std::pmr::memory_resource {
    std::pmr::monotonic_buffer_resource arena;
    int64_t allocations = 0;
    std::size_t last_size = 0;

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        ++allocations;
        last_size = bytes;
        return arena.allocate(bytes, alignment);
    }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

struct Piece_Case {
    std::string_view script;
    std::string_view text;
    int64_t allocations;  // from the parser's allocator while the piece is evaluated
};

// Each script is one piece, wholly consumed, with no error recorded.
TEST(DialogueText, PiecesEvaluateToOneText) {
    const Piece_Case cases[] = {
        {"\"Hi\"", "Hi", 0},
        {"\"\"", "", 0},
        {"$rainbow \"Hi\"", "[rainbow]Hi", 1},
        {"$shake \"\"", "[shake]", 1},
        // The name nearest the literal applies first.
        {"$rainbow $shake \"Hi\"", "[rainbow][shake]Hi", 1},
        {"$shake $shake \"x\"", "[shake][shake]x", 1},
        // Unknown names, names that differ in case, and "$true"/"$false" pass the text through.
        {"$wobble \"x\"", "x", 0},
        {"$Rainbow \"x\"", "x", 0},
        {"$true \"x\"", "x", 0},
        {"$false $if \"x\"", "x", 0},
        {"$rainbow $wobble $true \"x\"", "[rainbow]x", 1},
        {"$wobble $shake \"x y\"", "[shake]x y", 1},
    };
    for (const auto& c : cases) {
        Counting_Resource memory;
        Parser* parser = parser_over_script(c.script, &memory);
        int64_t before = memory.allocations;
        auto [text, ok] = parser_evaluate_dialogue_string(parser);
        EXPECT_TRUE(ok) << c.script;
        EXPECT_EQ(text, c.text) << c.script;
        EXPECT_EQ(memory.allocations - before, c.allocations) << c.script;
        if (c.allocations == 1) {
            EXPECT_EQ(memory.last_size, c.text.size()) << c.script;
        } else {
            // No compile-time function applied: the literal's own bytes in the script.
            const auto& code = parser->lexer->source_code.code;
            EXPECT_TRUE(text.data() > code.data() && text.data() < code.data() + code.size())
                << c.script;
        }
        EXPECT_EQ(parser->index, std::ssize(parser->lexer->tokens)) << c.script;
        EXPECT_EQ(render_errors(parser), "") << c.script;
    }
}

// A piece ends at its literal: a further literal is the next piece.
TEST(DialogueText, APieceEndsAtItsLiteral) {
    std::pmr::monotonic_buffer_resource memory;
    Parser* parser = parser_over_script("$shake \"a\" \"b\" $rainbow \"c\"", &memory);
    std::string joined;
    for (int piece = 0; piece < 3; ++piece) {
        auto [text, ok] = parser_evaluate_dialogue_string(parser);
        ASSERT_TRUE(ok);
        joined += std::string(text) + "|";
    }
    EXPECT_EQ(joined, "[shake]a|b|[rainbow]c|");
}

// A piece that does not run into a literal fails at the offending token, which is recorded and
// not consumed; the names before it are consumed.
TEST(DialogueText, APieceWithoutALiteralFails) {
    struct Case {
        std::string_view script;
        int64_t consumed;
        std::string_view token;
    };
    const Case cases[] = {
        {"$rainbow 5", 1, "Number_Literal 5 @1:10"},
        {"$rainbow $shake x", 2, "Identifier \"x\" @1:17"},
        {"5", 0, "Number_Literal 5 @1:1"},
        {"x \"a\"", 0, "Identifier \"x\" @1:1"},
        {"#a1 \"a\"", 0, "Line_ID \"a1\" @1:2"},
    };
    for (const auto& c : cases) {
        std::pmr::monotonic_buffer_resource memory;
        Parser* parser = parser_over_script(c.script, &memory);
        auto [text, ok] = parser_evaluate_dialogue_string(parser);
        EXPECT_FALSE(ok) << c.script;
        EXPECT_EQ(text, "") << c.script;
        EXPECT_EQ(parser->index, c.consumed) << c.script;
        EXPECT_EQ(render_errors(parser),
                  "Custom(\"Expected a string or a compile-time name.\" at " +
                      std::string(c.token) + ")\n")
            << c.script;
        EXPECT_EQ(parser->status, Parser_Status::Weak_Error) << c.script;
    }
}

TEST(DialogueText, ANameAtTheEndOfTheScriptEndsTheParse) {
    std::pmr::monotonic_buffer_resource memory;
    Parser* parser = parser_over_script("$shake $rainbow", &memory);
    auto [text, ok] = parser_evaluate_dialogue_string(parser);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parser->index, 2);
    EXPECT_EQ(render_errors(parser),
              "Custom(\"Unexpected end of script.\" at Comptime_Function \"rainbow\" @1:8)\n");
    EXPECT_EQ(parser->status, Parser_Status::Strong_Error);
}

// A chain as long as the script is read without recursion and its text made at once.
TEST(DialogueText, AMillionNamesInARow) {
    Counting_Resource memory;
    std::string script;
    for (int i = 0; i < 500'000; ++i)
        script += "$rainbow $wobble ";
    script += "\"!\"";
    Parser* parser = parser_over_script(script, &memory);
    int64_t before = memory.allocations;
    auto [text, ok] = parser_evaluate_dialogue_string(parser);
    ASSERT_TRUE(ok);
    EXPECT_EQ(memory.allocations - before, 1);
    ASSERT_EQ(text.size(), 500'000u * 9 + 1);
    EXPECT_EQ(text.substr(0, 18), "[rainbow][rainbow]");
    EXPECT_EQ(text.substr(text.size() - 10), "[rainbow]!");
    EXPECT_EQ(parser->index, 1'000'001);
}

// Without memory for the result, the text is empty and the piece still counts as read.
TEST(DialogueText, NoMemoryForTheResultGivesTheEmptyText) {
    std::pmr::monotonic_buffer_resource memory;
    Parser* lexed = parser_over_script("$rainbow \"Hi\" \"plain\"", &memory);
    Parser parser(std::pmr::null_memory_resource());
    parser.lexer = lexed->lexer;
    auto [text, ok] = parser_evaluate_dialogue_string(&parser);
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, "");
    EXPECT_EQ(parser.index, 2);
    auto [plain, plain_ok] = parser_evaluate_dialogue_string(&parser);
    EXPECT_TRUE(plain_ok);
    EXPECT_EQ(plain, "plain");
}

// Fails the one allocation numbered `failing` (counted from 0) and serves all others from memory
// filled with "X", so that bytes the parser never wrote show in a text.
struct One_Failure_Resource : std::pmr::memory_resource {
    explicit One_Failure_Resource(int64_t failing) : failing(failing) {
        std::memset(bytes, 'X', sizeof bytes);
    }
    alignas(std::max_align_t) char bytes[1 << 16];
    std::pmr::monotonic_buffer_resource arena{bytes, sizeof bytes,
                                              std::pmr::null_memory_resource()};
    int64_t failing;
    int64_t allocations = 0;

    void* do_allocate(std::size_t size, std::size_t alignment) override {
        if (allocations++ == failing) throw std::bad_alloc();
        return arena.allocate(size, alignment);
    }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

// Whichever allocation fails while a text of many pieces is read, the text is whole or empty.
TEST(DialogueText, AFailedAllocationLeavesTheTextWholeOrEmpty) {
    std::pmr::monotonic_buffer_resource memory;
    Parser* lexed =
        parser_over_script("a: \"1\" \"2\" \"3\" \"4\" \"5\" \"6\" \"7\" \"8\" \"9\"", &memory);
    for (int64_t failing = 0;; ++failing) {
        One_Failure_Resource failing_memory(failing);
        Parser parser(&failing_memory);
        parser.lexer = lexed->lexer;
        auto [statement, ok] = parser_parse_sorn_statement(&parser);
        const auto* dialogue = std::get_if<AST_Node_Statement_Sorn_Dialogue>(&statement.statement);
        if (failing_memory.allocations <= failing) {  // no allocation failed: the whole text
            ASSERT_TRUE(ok && dialogue != nullptr);
            EXPECT_EQ(std::string(dialogue->line), "123456789");
            break;
        }
        if (ok && dialogue != nullptr && !dialogue->line.empty()) {
            EXPECT_EQ(std::string(dialogue->line), "123456789")
                << "allocation " << failing << " failed";
        }
    }
}

}  // namespace
}  // namespace quillow
