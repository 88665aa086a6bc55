/*
 * Checks the small steps that the grammar functions are built on: looking ahead, consuming,
 * expecting a kind, recording errors, guarding depth and allocating nodes. Most tests put a parser
 * over three hand-made tokens, set its index to the spot of interest, take one step and then read
 * the returned token, the index, the errors, the status and the halted flag. Two kinds of failure
 * run through them: a mismatch records an error and leaves the cursor in place, while running out
 * of tokens or nesting too deeply also halts the parse. The last test repeats the work with no
 * memory behind the parser.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/parser_test_support.hpp"

namespace quillow {
namespace {

using test::make_token;
using test::parser_over_script;
using test::parser_over_tokens;
using test::render_errors;
using test::render_token;

// x = 5, as the lexer makes it from "x = 5".
std::vector<Token> three_tokens() {
    return {make_token(Token_Kind::Identifier, 1, 1, std::string_view("x")),
            make_token(Token_Kind::Equal, 1, 3), make_token(Token_Kind::Number_Literal, 1, 5, 5.0)};
}

// The token that a failed step hands back. All four fields are checked, so a real token that was
// left in the result by mistake would show.
bool is_all_zero(const Token& token) {
    return token.kind == Token_Kind::Invalid &&
           std::holds_alternative<std::monostate>(token.value) && token.line == 0 &&
           token.column == 0;
}

TEST(ParserCursor, PeakLooksAheadWithoutConsuming) {
    std::pmr::monotonic_buffer_resource memory;
    auto tokens = three_tokens();
    Parser* parser = parser_over_tokens(tokens, &memory);
    // The index names the next unread token, and looking ahead counts from 1: with index 2, one
    // ahead is tokens[2], the number, and two ahead would be tokens[3], past the end.
    parser->index = 2;
    auto [next, found] = parser_peak(parser, 1);
    ASSERT_TRUE(found);
    EXPECT_EQ(render_token(next), "Number_Literal 5 @1:5");
    auto [beyond, beyond_found] = parser_peak(parser, 2);
    EXPECT_FALSE(beyond_found);
    EXPECT_TRUE(is_all_zero(beyond));
    // Looking past the end is no error: only a needed token is.
    EXPECT_EQ(parser->index, 2);
    EXPECT_EQ(render_errors(parser), "");
    EXPECT_EQ(parser->status, Parser_Status::Ok);
}

TEST(ParserCursor, ConsumeReturnsTheLastTokenTaken) {
    std::pmr::monotonic_buffer_resource memory;
    auto tokens = three_tokens();
    Parser* parser = parser_over_tokens(tokens, &memory);
    auto [first, ok] = parser_consume(parser);
    ASSERT_TRUE(ok);
    EXPECT_EQ(render_token(first), "Identifier \"x\" @1:1");
    // Takes "=" and 5 in one step and returns the second of them, so the index goes from 1 to 3.
    auto [second, ok2] = parser_consume(parser, 2);
    ASSERT_TRUE(ok2);
    EXPECT_EQ(render_token(second), "Number_Literal 5 @1:5");
    EXPECT_EQ(parser->index, 3);
    EXPECT_EQ(render_errors(parser), "");
}

// Where the grammar needs a token and none is left, one error names the last token and the parse
// halts: from then on nothing is seen and nothing more is recorded.
TEST(ParserCursor, ConsumeAtTheEndHaltsTheParse) {
    std::pmr::monotonic_buffer_resource memory;
    auto tokens = three_tokens();
    Parser* parser = parser_over_tokens(tokens, &memory);
    parser->index = 3;
    // Standing behind the last token does not stop a parse by itself. Only the consume below,
    // which needs a token, halts it.
    EXPECT_TRUE(parser_should_continue(parser));
    auto [token, ok] = parser_consume(parser);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(is_all_zero(token));
    // A failed consume leaves the index where it was, so it does not run past the number of
    // tokens.
    EXPECT_EQ(parser->index, 3);
    EXPECT_EQ(render_errors(parser),
              "Custom(\"Unexpected end of script.\" at Number_Literal 5 @1:5)\n");
    EXPECT_EQ(parser->status, Parser_Status::Strong_Error);
    EXPECT_TRUE(parser->halted);

    EXPECT_FALSE(parser_should_continue(parser));
    EXPECT_FALSE(parser_consume(parser).second);
    EXPECT_FALSE(parser_need(parser).second);
    EXPECT_FALSE(parser_expect(parser, Token_Kind::Equal).second);
    // Even a real token adds no error now: once halted, the first cause stays the only one in the
    // report.
    parser_unexpected_token(parser, tokens[0]);
    EXPECT_EQ(parser->errors.size(), 1u);
    EXPECT_EQ(parser->status, Parser_Status::Strong_Error);
}

TEST(ParserCursor, NeededTokensAndShortMultiTokenConsumesEndTheScript) {
    struct Case {
        const char* name;
        int64_t index;
        // The lambdas capture nothing and so convert to plain function pointers, which lets one
        // table hold different steps.
        bool (*step)(Parser*);
    };
    // "Two ahead with one left" starts at index 2 of 3: tokens[2] is there, tokens[3] is not. The
    // consume of two must then take neither, and expect must report the end of the script and not
    // a mismatch.
    const Case cases[] = {
        {"need at the end", 3, [](Parser* p) { return parser_need(p).second; }},
        {"need two ahead with one left", 2, [](Parser* p) { return parser_need(p, 2).second; }},
        {"consume two with one left", 2, [](Parser* p) { return parser_consume(p, 2).second; }},
        {"expect at the end", 3,
         [](Parser* p) { return parser_expect(p, Token_Kind::Comma).second; }},
    };
    for (const auto& c : cases) {
        std::pmr::monotonic_buffer_resource memory;
        auto tokens = three_tokens();
        // Each case needs a fresh parser, since one halted by the case before would record nothing
        // more.
        Parser* parser = parser_over_tokens(tokens, &memory);
        parser->index = c.index;
        EXPECT_FALSE(c.step(parser)) << c.name;
        EXPECT_EQ(parser->index, c.index) << c.name;
        EXPECT_EQ(render_errors(parser),
                  "Custom(\"Unexpected end of script.\" at Number_Literal 5 @1:5)\n")
            << c.name;
        EXPECT_TRUE(parser->halted) << c.name;
    }
}

TEST(ParserCursor, EmptyTokenArrayShowsNothingAndNamesNoToken) {
    std::pmr::monotonic_buffer_resource memory;
    Parser* parser = parser_over_tokens({}, &memory);
    EXPECT_TRUE(is_all_zero(parser_peak(parser, 1).first));
    EXPECT_FALSE(parser_peak(parser, 1).second);
    EXPECT_FALSE(parser_peak(parser, 2).second);
    auto [token, ok] = parser_consume(parser);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(is_all_zero(token));
    EXPECT_EQ(parser->index, 0);
    // An error at the all-zero token could not be shown, so none is recorded.
    EXPECT_EQ(render_errors(parser), "");
    // The same rule holds one layer up: an expression that finds no token fails and records
    // nothing either.
    EXPECT_FALSE(parser_parse_expression(parser, 0).second);
    EXPECT_EQ(render_errors(parser), "");
}

TEST(ParserCursor, ExpectMismatchRecordsAWeakErrorAndConsumesNothing) {
    std::pmr::monotonic_buffer_resource memory;
    auto tokens = three_tokens();
    Parser* parser = parser_over_tokens(tokens, &memory);
    // The next token is the number, so asking for "=" fails. The "current" token in the error is
    // the one before the cursor, the "=" at 1:3, and not the one that was refused.
    parser->index = 2;
    auto [token, ok] = parser_expect(parser, Token_Kind::Equal);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(is_all_zero(token));
    EXPECT_EQ(parser->index, 2);
    // The kind asked for is stored on a mismatch as well as on a match.
    EXPECT_EQ(parser->expected_token, Token_Kind::Equal);
    EXPECT_EQ(parser->status, Parser_Status::Weak_Error);
    EXPECT_EQ(
        render_errors(parser),
        "Non_Expected_Token(expected Equal, got Number_Literal 5 @1:5, current Equal @1:3)\n");

    // The cursor has not moved, so the same token is refused a second time, now with a message of
    // the caller's own that the error carries along.
    parser_expect(parser, Token_Kind::Comma, "A dialogue can't be asynchronous.");
    EXPECT_EQ(test::render_error(parser->errors[1]),
              "Non_Expected_Token(expected Comma, got Number_Literal 5 @1:5, current Equal @1:3 "
              "\"A dialogue can't be asynchronous.\")");
    // A weak error leaves the parse running, unlike the end of the tokens.
    EXPECT_FALSE(parser->halted);
}

TEST(ParserCursor, ExpectMatchConsumesTheToken) {
    std::pmr::monotonic_buffer_resource memory;
    auto tokens = three_tokens();
    Parser* parser = parser_over_tokens(tokens, &memory);
    parser->index = 1;
    auto [token, ok] = parser_expect(parser, Token_Kind::Equal);
    EXPECT_TRUE(ok);
    EXPECT_EQ(render_token(token), "Equal @1:3");
    EXPECT_EQ(parser->index, 2);
    EXPECT_EQ(parser->expected_token, Token_Kind::Equal);
    EXPECT_EQ(render_errors(parser), "");
    EXPECT_EQ(parser->status, Parser_Status::Ok);
}

// The status is overwritten by each error and does not keep the worst one: it goes weak, strong,
// weak. Code that wants to know whether anything failed has to look at the errors as well.
TEST(ParserCursor, StatusHoldsTheLatestSeverity) {
    std::pmr::monotonic_buffer_resource memory;
    auto tokens = three_tokens();
    Parser* parser = parser_over_tokens(tokens, &memory);
    parser->index = 1;
    parser_expect(parser, Token_Kind::Comma);
    EXPECT_EQ(parser->status, Parser_Status::Weak_Error);
    parser_unexpected_token(parser, tokens[1]);
    EXPECT_EQ(parser->status, Parser_Status::Strong_Error);
    EXPECT_EQ(parser->index, 1);
    // This error is still recorded, so a strong error from parser_unexpected_token does not halt
    // the parser in the way the end of the script does.
    parser_expect(parser, Token_Kind::Comma);
    EXPECT_EQ(parser->status, Parser_Status::Weak_Error);
    EXPECT_EQ(
        render_errors(parser),
        "Non_Expected_Token(expected Comma, got Equal @1:3, current Identifier \"x\" @1:1)\n"
        "Unexpected_Token(Equal @1:3)\n"
        "Non_Expected_Token(expected Comma, got Equal @1:3, current Identifier \"x\" @1:1)\n");
}

TEST(ParserCursor, PushAppendsDeclarationsInOrder) {
    std::pmr::monotonic_buffer_resource memory;
    Parser* parser = parser_over_tokens({}, &memory);
    parser_push(parser, AST_Node_Declaration_Variable{"a", {}});
    // A default-constructed variant holds its first alternative, hence index 0 below. parser_push
    // appends it like any other declaration.
    parser_push(parser, AST_Node_Declaration{});
    ASSERT_EQ(parser->statements.size(), 2u);
    EXPECT_EQ(std::get<AST_Node_Declaration_Variable>(parser->statements[0]).identifier, "a");
    EXPECT_EQ(parser->statements[1].index(), 0u);
}

// Levels up to the limit are fine; the one past it records the error at the next token and halts.
TEST(ParserCursor, DepthGuardStopsPastTheLimit) {
    std::pmr::monotonic_buffer_resource memory;
    auto tokens = three_tokens();
    Parser* parser = parser_over_tokens(tokens, &memory);
    parser->index = 1;
    {
        // The guards must all be alive at once, since each gives its level back when it is
        // destroyed. They are held by pointer so that growth of the vector does not move them.
        std::vector<std::unique_ptr<Parser_Depth>> levels;
        for (int64_t level = 1; level <= parser_max_depth; ++level) {
            levels.push_back(std::make_unique<Parser_Depth>(parser));
            ASSERT_TRUE(levels.back()->ok) << level;
        }
        Parser_Depth too_deep(parser);
        EXPECT_FALSE(too_deep.ok);
        // The refused guard has counted its level too, so its destructor can take one off like the
        // others and the depth ends at 0.
        EXPECT_EQ(parser->depth, parser_max_depth + 1);
    }
    EXPECT_EQ(parser->depth, 0);
    // The error stands at tokens[1], the next unread token at index 1.
    EXPECT_EQ(render_errors(parser), "Custom(\"Nesting is too deep.\" at Equal @1:3)\n");
    EXPECT_EQ(parser->status, Parser_Status::Strong_Error);
    EXPECT_TRUE(parser->halted);
}

TEST(ParserCursor, DepthGuardAtTheEndOfTheTokensReportsTheEnd) {
    std::pmr::monotonic_buffer_resource memory;
    auto tokens = three_tokens();
    Parser* parser = parser_over_tokens(tokens, &memory);
    parser->index = 3;
    // Setting the depth by hand puts the next guard one past the limit without building the levels
    // below it.
    parser->depth = parser_max_depth;
    // There is no next token to hang the depth error on, so the end of the script is reported in
    // its place, at the last token.
    Parser_Depth too_deep(parser);
    EXPECT_FALSE(too_deep.ok);
    EXPECT_EQ(render_errors(parser),
              "Custom(\"Unexpected end of script.\" at Number_Literal 5 @1:5)\n");
}

TEST(ParserCursor, AllocatedNodesLiveInTheNodeArena) {
    std::pmr::monotonic_buffer_resource memory;
    Parser* parser = parser_over_tokens({}, &memory);
    // The value passed in ends up in the new node, so its operator and operand can be read back
    // through the pointer.
    auto* node = parser_allocate_node(
        parser, AST_Node_Unary_Expression{Unary_Expression_Type::Positive,
                                          AST_Node_Identifier_Expression{"a"}});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->operator_, Unary_Expression_Type::Positive);
    EXPECT_EQ(test::render_expression(node->expression), "a");
}

std::vector<std::string> logged;

void record_log(Log_Level, std::string_view message) {
    logged.emplace_back(message);
}

// With no memory behind the parser, nodes come back null and are logged by their type's name,
// lists and texts stay empty, errors are lost but their severity counts, and nothing crashes.
TEST(ParserCursor, NoMemoryEndsInOrder) {
    std::pmr::monotonic_buffer_resource memory;
    // Only the lexer of this parser is used: its tokens come from working memory, so they are
    // there for the parser below that has none.
    Parser* lexed = parser_over_script("-a + b + f(1) =", &memory);
    // The null resource throws std::bad_alloc on every request, so no node, list or text can be
    // had.
    Parser parser(std::pmr::null_memory_resource());
    parser.lexer = lexed->lexer;
    logged.clear();
    context_logger = record_log;
    auto [expression, ok] = parser_parse_expression(&parser, 0);
    context_logger = nullptr;
    EXPECT_EQ(test::render_expression(expression), "<null>");
    EXPECT_FALSE(ok);  // the call's arguments found no storage
    // The parse still reads the whole expression: "-a + b + f(1)" is nine tokens, and the cursor
    // stops before the "=".
    EXPECT_EQ(parser.index, 9);
    ASSERT_GE(logged.size(), 3u);
    // The order follows the parse: "-a" is finished first, then its sum with b, then the 1 inside
    // the call. The outer sum needs the call as its right side and so comes later.
    EXPECT_EQ(logged[0], "FATAL ERROR: Could not allocate new node 'AST_Node_Unary_Expression'");
    EXPECT_EQ(logged[1], "FATAL ERROR: Could not allocate new node 'AST_Node_Binary_Expression'");
    EXPECT_EQ(logged[2], "FATAL ERROR: Could not allocate new node 'AST_Node_Expression'");

    // The next token is "=", so this is a mismatch whose error finds no storage. The status is
    // then the only trace of it.
    parser_expect(&parser, Token_Kind::Colon);
    EXPECT_TRUE(parser.errors.empty());
    EXPECT_EQ(parser.status, Parser_Status::Weak_Error);
}

}  // namespace
}  // namespace quillow
