#include <gtest/gtest.h>

#include <string>

#include "tests/parser_test_support.hpp"

namespace quillow {
namespace {

using test::parser_over_script;
using test::render_errors;
using test::render_expression;

struct Parsed {
    std::string tree;
    bool ok;
    std::string errors;
    int64_t consumed;  // tokens consumed
    Parser* parser;
};

Parsed parse(std::string_view script, std::pmr::memory_resource* memory) {
    Parser* parser = parser_over_script(script, memory);
    auto [expression, ok] = parser_parse_expression(parser, 0);
    return {render_expression(expression), ok, render_errors(parser), parser->index, parser};
}

struct Power_Case {
    std::string_view script;
    std::string_view tree;
};

// Every token of each script is consumed, no error is recorded, and the tree is the one given.
TEST(Expression, BindingPowersShapeTheTree) {
    const Power_Case cases[] = {
        {"1 + 2 * 3", "Plus(1, Star(2, 3))"},
        {"1 - 2 - 3", "Minus(Minus(1, 2), 3)"},
        {"a == b < c", "Equal_Equal(a, Lesser_Than(b, c))"},
        {"a < b == c >= d", "Equal_Equal(Lesser_Than(a, b), Greater_Than_Equal(c, d))"},
        {"-a * b", "Star(Negation(a), b)"},
        {"-a[1]", "Index(Negation(a), 1)"},
        {"-a.b", "Period(Negation(a), b)"},
        {"!a == b", "Equal_Equal(Logical_Negation(a), b)"},
        {"a - -b", "Minus(a, Negation(b))"},
        {"a.b.c", "Period(Period(a, b), c)"},
        {"a.b(1)", "Period(a, Call b [1])"},
        {"a.b[0]", "Period(a, Index(b, 0))"},
        {"x + f(1, 2)", "Plus(x, Call f [1, 2])"},
        {"f()", "Call f []"},
        {"(a + b) * c", "Star(Paren(Plus(a, b)), c)"},
        {"a[i][j]", "Index(Index(a, i), j)"},
        {"[1, [2, 3], f(4, 5)]", "[1, [2, 3], Call f [4, 5]]"},
    };
    for (const auto& c : cases) {
        std::pmr::monotonic_buffer_resource memory;
        Parsed parsed = parse(c.script, &memory);
        EXPECT_EQ(parsed.tree, c.tree) << c.script;
        EXPECT_TRUE(parsed.ok) << c.script;
        EXPECT_EQ(parsed.errors, "") << c.script;
        EXPECT_EQ(parsed.consumed, std::ssize(parsed.parser->lexer->tokens)) << c.script;
        EXPECT_EQ(parsed.parser->status, Parser_Status::Ok) << c.script;
    }
}

}  // namespace
}  // namespace quillow
