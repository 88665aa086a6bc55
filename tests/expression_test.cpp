/*
 * Drives the expression parser over small scripts and compares the outcome with trees and error
 * lists written as text. A script is turned into a parser holding its tokens, one expression is
 * read, and the tree is rendered and checked beside the parser's index, status, halted flag and
 * depth. The tests go from the shape of sound trees, through where an expression stops and how
 * failures are recorded, to how deep nesting may go. The memory resource is declared ahead of the
 * results in each test, because the results keep a pointer to the parser.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/parser_test_support.hpp"

namespace quillow {
namespace {

using test::parser_over_script;
using test::render_errors;
using test::render_expression;

// The outcome of one parse. The tree and errors are owned strings, while the parser is a bare
// pointer that the caller must not use after the memory resource handed to parse is gone.
struct Parsed {
    std::string tree;
    bool ok;
    std::string errors;
    int64_t consumed;  // tokens consumed
    Parser* parser;
};

// Reads one expression and renders it at once. Identifier texts in the nodes are views into the
// script, so rendering before returning lets a caller pass a temporary string and still compare
// tree and errors afterwards. Anything reached later through the parser pointer that views the
// script needs the script to be alive still.
Parsed parse(std::string_view script, std::pmr::memory_resource* memory) {
    Parser* parser = parser_over_script(script, memory);
    auto [expression, ok] = parser_parse_expression(parser, 0);
    return {render_expression(expression), ok, render_errors(parser), parser->index, parser};
}

// One sound script and its tree; the runner demands success, so no error text is stored here.
struct Power_Case {
    std::string_view script;
    std::string_view tree;
};

// Every token of each script is consumed, no error is recorded, and the tree is the one given.
TEST(Expression, BindingPowersShapeTheTree) {
    // Operators of equal power group to the left, so 1 - 2 - 3 is (1 - 2) - 3. A prefix operator
    // takes its name before "[" or "." is looked at, which puts Negation inside Index for -a[1].
    // After a period the right operand still takes stronger operators: "(" and "[" have power 50
    // against 40, so a.b(1) is a Period whose right side is the call.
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
        // The index equals the token count only when nothing is left over; without this check a
        // parse that stopped early with a matching tree would pass.
        EXPECT_EQ(parsed.consumed, std::ssize(parsed.parser->lexer->tokens)) << c.script;
        EXPECT_EQ(parsed.parser->status, Parser_Status::Ok) << c.script;
    }
}

// Walks the whole range of token kinds rather than only the rows, so a kind that gains a power
// without being listed here fails the test.
TEST(Expression, BindingPowerTable) {
    struct Row {
        Token_Kind kind;
        int64_t power;
    };
    // Brace_Left is the "[" token; "{" is Curly_Left, has no row, and therefore ends an
    // expression. Kinds that share a number, such as Plus and Minus at 20, chain to the left with
    // one another.
    const Row rows[] = {
        {Token_Kind::Parentheses_Left, 50},
        {Token_Kind::Brace_Left, 50},
        {Token_Kind::Period, 40},
        {Token_Kind::Star, 30},
        {Token_Kind::Slash, 30},
        {Token_Kind::Minus, 20},
        {Token_Kind::Plus, 20},
        {Token_Kind::Lesser_Than, 10},
        {Token_Kind::Greater_Than, 10},
        {Token_Kind::Greater_Than_Equal, 10},
        {Token_Kind::Lesser_Than_Equal, 10},
        {Token_Kind::Exclamation_Equal, 5},
        {Token_Kind::Equal_Equal, 5},
    };
    for (std::size_t kind = 0; kind < token_kind_count; ++kind) {
        auto [power, found] = token_left_binding_power(static_cast<Token_Kind>(kind));
        // Zero stands for a kind without a row. No real power is zero, which lets the found flag
        // be checked as expected != 0 below.
        int64_t expected = 0;
        for (const auto& row : rows)
            if (row.kind == static_cast<Token_Kind>(kind)) expected = row.power;
        EXPECT_EQ(power, expected) << test::kind_identifier(static_cast<Token_Kind>(kind));
        EXPECT_EQ(found, expected != 0) << test::kind_identifier(static_cast<Token_Kind>(kind));
    }
}

// Literals are compared by their rendered value: true and false come out as 1 and 0, and texts
// keep their quotes in the rendering.
TEST(Expression, LiteralsCarryTheTokenValue) {
    std::pmr::monotonic_buffer_resource memory;
    struct Case {
        std::string_view script;
        std::string_view tree;
    };
    const Case cases[] = {
        {"true", "1"}, {"false", "0"}, {"1.5", "1.5"}, {"\"hi\"", "\"hi\""}, {"\"\"", "\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.script, &memory).tree, c.tree) << c.script;

    // The same script is parsed again to look at the node itself, since a rendered tree does not
    // prove which alternative the value holds.
    Parser* parser = parser_over_script("\"\"", &memory);
    auto [empty, ok] = parser_parse_expression(parser, 0);
    ASSERT_TRUE(ok);
    const auto& value = std::get<AST_Node_Literal_Expression>(empty).value;
    // An assertion rather than an expectation, because the std::get after it throws when the
    // alternative is another one.
    ASSERT_TRUE(std::holds_alternative<std::string_view>(value));
    EXPECT_EQ(std::get<std::string_view>(value), "");
    // Texts are the script's own bytes, not copies.
    parser = parser_over_script("name", &memory);
    auto [name, name_ok] = parser_parse_expression(parser, 0);
    // The name starts at offset 0 of the script, so its view must begin at the very first byte of
    // the lexer's source. Comparing addresses tells a view from a copy with equal text.
    EXPECT_EQ(std::get<AST_Node_Identifier_Expression>(name).identifier.data(),
              parser->lexer->source_code.code.data());
}

// Looks at the stored spans directly: a call without arguments must have a null pointer and size
// 0, and a list nested in another must keep its own count.
TEST(Expression, ListsAndArgumentsAreStoredAtTheirExactSize) {
    std::pmr::monotonic_buffer_resource memory;
    Parser* parser = parser_over_script("f()", &memory);
    auto [call, ok] = parser_parse_expression(parser, 0);
    ASSERT_TRUE(ok);
    const auto& no_arguments = std::get<AST_Node_Function_Call_Expression>(call).arguments;
    EXPECT_EQ(no_arguments.data(), nullptr);
    EXPECT_EQ(no_arguments.size(), 0u);

    // More arguments than the call gathers on the stack.
    std::string many = "f(";
    // Builds f(0, 1, ..., 19): a comma follows the numbers 0 to 18, and the closing parenthesis
    // follows 19.
    for (int i = 0; i < 20; ++i)
        many += std::to_string(i) + (i < 19 ? ", " : ")");
    Parsed parsed = parse(many, &memory);
    EXPECT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.tree,
              "Call f [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19]");

    parser = parser_over_script("[f(1, 2)] + [[1, 2], 3]", &memory);
    auto [sum, sum_ok] = parser_parse_expression(parser, 0);
    ASSERT_TRUE(sum_ok);
    // Binary nodes are held by pointer in the expression variant while lists are held by value,
    // hence the different types given to std::get here and below.
    const auto* plus = std::get<AST_Node_Binary_Expression*>(sum);
    // The left list has one element although the call inside it has two arguments; the right one
    // has two although its first element is itself a list of two.
    EXPECT_EQ(std::get<AST_Node_Expression_List>(plus->left).expressions.size(), 1u);
    EXPECT_EQ(std::get<AST_Node_Expression_List>(plus->right).expressions.size(), 2u);
}

// The expression ends before a token that cannot continue it, and leaves that token unconsumed.
TEST(Expression, EndsBeforeATokenWithoutPower) {
    // Most of these tokens could not follow an expression at all, and others, such as a name or a
    // literal, would start a new one. Both are left to whoever called the expression parser,
    // without an error. "!" is in the table because it is a prefix operator only.
    const std::pair<std::string_view, Token_Kind> enders[] = {
        {"=", Token_Kind::Equal},
        {"+=", Token_Kind::Plus_Equal},
        {"then", Token_Kind::Keyword_Then},
        {"for", Token_Kind::Keyword_For},
        {"{", Token_Kind::Curly_Left},
        {"}", Token_Kind::Curly_Right},
        {",", Token_Kind::Comma},
        {")", Token_Kind::Parentheses_Right},
        {"]", Token_Kind::Brace_Right},
        {"->", Token_Kind::Arrow_Right},
        {":", Token_Kind::Colon},
        {"!", Token_Kind::Exclamation},
        {"$rainbow", Token_Kind::Comptime_Function},
        {"#a1", Token_Kind::Line_ID},
        {"x", Token_Kind::Identifier},
        {"\"s\"", Token_Kind::String_Literal},
        {"3", Token_Kind::Number_Literal},
    };
    for (const auto& [text, kind] : enders) {
        std::pmr::monotonic_buffer_resource memory;
        std::string script = "1 + 2 " + std::string(text);
        Parsed parsed = parse(script, &memory);
        EXPECT_EQ(parsed.tree, "Plus(1, 2)") << script;
        EXPECT_TRUE(parsed.ok) << script;
        // The tokens 1, + and 2 are consumed; the fourth is the ender and must stay.
        EXPECT_EQ(parsed.consumed, 3) << script;
        // Peeking one ahead shows the first unconsumed token, which proves that the ender was not
        // swallowed.
        EXPECT_EQ(parser_peak(parsed.parser, 1).first.kind, kind) << script;
    }
}

// A line break does not end an expression. A line that begins with "-", "(" or "[" therefore
// continues the one before it as a subtraction, a call or an index.
TEST(Expression, ContinuesAcrossLineBreaks) {
    std::pmr::monotonic_buffer_resource memory;
    EXPECT_EQ(parse("a\n- b", &memory).tree, "Minus(a, b)");
    EXPECT_EQ(parse("a\n(1)", &memory).tree, "Call a [1]");
    EXPECT_EQ(parse("a\n[0]", &memory).tree, "Index(a, 0)");
}

// One script with its full outcome. The tree is what is left after a failure: "<empty>" when
// nothing could be kept, otherwise the part built before it. In the errors each entry ends with a
// line break, and an empty text means none was recorded.
struct Failure_Case {
    std::string_view script;
    std::string_view tree;
    bool ok;
    std::string_view errors;
    int64_t consumed;
};

// Runs a table with a new memory resource and parser per row, so errors and status cannot leak
// from one row to the next.
void expect_failures(std::span<const Failure_Case> cases) {
    for (const auto& c : cases) {
        std::pmr::monotonic_buffer_resource memory;
        Parsed parsed = parse(c.script, &memory);
        EXPECT_EQ(parsed.tree, c.tree) << c.script;
        EXPECT_EQ(parsed.ok, c.ok) << c.script;
        EXPECT_EQ(parsed.errors, c.errors) << c.script;
        EXPECT_EQ(parsed.consumed, c.consumed) << c.script;
        // Status follows from the recorded errors, not from ok: "(a then" still returns a tree
        // with ok true, yet its missing parenthesis leaves the parser at Weak_Error.
        Parser_Status status = parsed.parser->errors.empty() ? Parser_Status::Ok
                               : c.errors.find("Custom(\"Unexpected") != std::string_view::npos
                                   ? Parser_Status::Strong_Error
                                   : Parser_Status::Weak_Error;
        EXPECT_EQ(parsed.parser->status, status) << c.script;
    }
}

TEST(Expression, FailureTable) {
    // The consumed count shows who takes the bad token. A missing bracket or comma is recorded
    // without consuming what stands there: [1 2] stops after "[" and 1, giving 2. A token that
    // cannot start an operand is consumed: a + ) gives 3. For [1 2, 3] the count ahead finds two
    // elements, so "," is demanded after the first, whereas [1 2] counts one and demands "]".
    const Failure_Case cases[] = {
        // A token that cannot start an operand is consumed, and recorded where it stands.
        {"$rainbow 1", "<empty>", false,
         "Custom(\"Expected an expression.\" at Comptime_Function \"rainbow\" @1:1)\n", 1},
        {"#a 1", "<empty>", false, "Custom(\"Expected an expression.\" at Line_ID \"a\" @1:2)\n",
         1},
        {"if 1", "<empty>", false,
         "Custom(\"Expected an expression.\" at Keyword_If \"if\" @1:1)\n", 1},
        {"= 1", "<empty>", false, "Custom(\"Expected an expression.\" at Equal @1:1)\n", 1},
        {", 1", "<empty>", false, "Custom(\"Expected an expression.\" at Comma @1:1)\n", 1},
        {") 1", "<empty>", false, "Custom(\"Expected an expression.\" at Parentheses_Right @1:1)\n",
         1},
        {"] 1", "<empty>", false, "Custom(\"Expected an expression.\" at Brace_Right @1:1)\n", 1},
        {"} 1", "<empty>", false, "Custom(\"Expected an expression.\" at Curly_Right @1:1)\n", 1},
        // The one missing token that does not fail the expression.
        {"(a then", "Paren(a)", true,
         "Non_Expected_Token(expected Parentheses_Right, got Keyword_Then \"then\" @1:4, "
         "current Identifier \"a\" @1:2)\n",
         2},
        // A list demands "," while elements are counted ahead, "]" after the last.
        {"[1 2]", "<empty>", false,
         "Non_Expected_Token(expected Brace_Right, got Number_Literal 2 @1:4, "
         "current Number_Literal 1 @1:2)\n",
         2},
        {"[1 2, 3]", "<empty>", false,
         "Non_Expected_Token(expected Comma, got Number_Literal 2 @1:4, "
         "current Number_Literal 1 @1:2)\n",
         2},
        {"[]", "<empty>", false, "Custom(\"Expected an expression.\" at Brace_Right @1:2)\n", 2},
        {"[1, ]", "<empty>", false, "Custom(\"Expected an expression.\" at Brace_Right @1:5)\n", 4},
        {"a[1 2", "a", false,
         "Non_Expected_Token(expected Brace_Right, got Number_Literal 2 @1:5, "
         "current Number_Literal 1 @1:3)\n",
         3},
        {"a[)]", "a", false, "Custom(\"Expected an expression.\" at Parentheses_Right @1:3)\n", 3},
        // A bad separator after an argument is consumed, and recorded where it stands.
        {"f(1 2)", "f", false,
         "Custom(\"Expected ',' or ')' after an argument.\" at Number_Literal 2 @1:5)\n", 4},
        {"f(1, )", "f", false, "Custom(\"Expected an expression.\" at Parentheses_Right @1:6)\n",
         5},
        {"f(1 : 2)", "f", false,
         "Custom(\"Expected ',' or ')' after an argument.\" at Colon @1:5)\n", 4},
        // The separator's place is where the argument's own ")" is missing: one error for both.
        {"f((a 2)", "f", false,
         "Non_Expected_Token(expected Parentheses_Right, got Number_Literal 2 @1:6, "
         "current Identifier \"a\" @1:4)\n",
         5},
        // An operand that fails inside: the loop keeps what it built, a prefix keeps nothing.
        {"a + )", "a", false, "Custom(\"Expected an expression.\" at Parentheses_Right @1:5)\n", 3},
        {"a * b + ]", "Star(a, b)", false,
         "Custom(\"Expected an expression.\" at Brace_Right @1:9)\n", 5},
        {"-)", "<empty>", false, "Custom(\"Expected an expression.\" at Parentheses_Right @1:2)\n",
         2},
        {"(a + ))", "<empty>", false,
         "Custom(\"Expected an expression.\" at Parentheses_Right @1:6)\n", 4},
        {"[1, [2, )]]", "<empty>", false,
         "Custom(\"Expected an expression.\" at Parentheses_Right @1:9)\n", 7},
    };
    expect_failures(cases);
}

// The count walk closes a level at ")" or "]" alike; a closing bracket of either kind at the
// list's own level ends it.
TEST(Expression, ListCountWalkClosesLevelsOfEitherKind) {
    // In [a), b] the ")" ends the count at one element, so "]" is demanded after a. In [(a], b]
    // the "]" closes the level opened by "(", the comma then counts, and two elements are
    // expected. The missing ")" alone does not fail the operand, so the list goes on to demand its
    // comma at the same "]" and a second error is recorded.
    const Failure_Case cases[] = {
        {"[a), b]", "<empty>", false,
         "Non_Expected_Token(expected Brace_Right, got Parentheses_Right @1:3, "
         "current Identifier \"a\" @1:2)\n",
         2},
        {"[(a], b]", "<empty>", false,
         "Non_Expected_Token(expected Parentheses_Right, got Brace_Right @1:4, "
         "current Identifier \"a\" @1:3)\n"
         "Non_Expected_Token(expected Comma, got Brace_Right @1:4, "
         "current Identifier \"a\" @1:3)\n",
         3},
        {"[f(1, 2), g(3)]", "[Call f [1, 2], Call g [3]]", true, "", 13},
    };
    expect_failures(cases);
}

// A call applies to a name, also under prefix operators; every other callee is refused at its "("
// before any argument is read.
TEST(Expression, OnlyANameCanBeCalled) {
    // Calls differ from indexing under a prefix: !f(1) negates the call, while -a[1] indexes the
    // negation. The call belongs to the name itself, so a "(" found later always meets something
    // that is not a name. That "(" is consumed, as in 1(2) with a count of 2, and the tree built
    // before it is kept.
    const Failure_Case cases[] = {
        {"!f(1)", "Logical_Negation(Call f [1])", true, "", 5},
        {"-+f()", "Negation(Positive(Call f []))", true, "", 5},
        {"!visited(x) == 0", "Equal_Equal(Logical_Negation(Call visited [x]), 0)", true, "", 7},
        {"(a)(1)", "Paren(a)", false,
         "Custom(\"Only a name can be called.\" at Parentheses_Left @1:4)\n", 4},
        {"f(1)(2)", "Call f [1]", false,
         "Custom(\"Only a name can be called.\" at Parentheses_Left @1:5)\n", 5},
        {"a[0](1)", "Index(a, 0)", false,
         "Custom(\"Only a name can be called.\" at Parentheses_Left @1:5)\n", 5},
        {"1(2)", "1", false, "Custom(\"Only a name can be called.\" at Parentheses_Left @1:2)\n",
         2},
        {"\"s\"(2)", "\"s\"", false,
         "Custom(\"Only a name can be called.\" at Parentheses_Left @1:4)\n", 2},
        {"!f(1)(2)", "Logical_Negation(Call f [1])", false,
         "Custom(\"Only a name can be called.\" at Parentheses_Left @1:6)\n", 6},
        {"-(a)(1)", "Negation(Paren(a))", false,
         "Custom(\"Only a name can be called.\" at Parentheses_Left @1:5)\n", 5},
    };
    for (const auto& c : cases) {
        std::pmr::monotonic_buffer_resource memory;
        Parsed parsed = parse(c.script, &memory);
        EXPECT_EQ(parsed.tree, c.tree) << c.script;
        EXPECT_EQ(parsed.ok, c.ok) << c.script;
        EXPECT_EQ(parsed.errors, c.errors) << c.script;
        EXPECT_EQ(parsed.consumed, c.consumed) << c.script;
        // A refused callee leaves the parser at Weak_Error, unlike the end of the script or too
        // much nesting, which are strong and halt it.
        EXPECT_EQ(parsed.parser->status, c.ok ? Parser_Status::Ok : Parser_Status::Weak_Error)
            << c.script;
    }
}

// A script that ends where an operand, a closing bracket, a separator or an argument must follow:
// one error at its last token, and the parse halts.
TEST(Expression, EndOfScriptInsideAnExpression) {
    // Each script has at least one token, which the call to back() below relies on.
    const std::string_view scripts[] = {
        "1 +", "-", "(", "(a", "[", "[1,", "[1", "a[", "a[1", "f(", "f(1", "f(1,", "a.", "!f(",
    };
    for (auto script : scripts) {
        std::pmr::monotonic_buffer_resource memory;
        Parsed parsed = parse(script, &memory);
        // There is no token at the place where one is missing, so the error is expected at the
        // last one that exists.
        const Token& last = parsed.parser->lexer->tokens.back();
        EXPECT_FALSE(parsed.ok) << script;
        EXPECT_EQ(parsed.errors,
                  "Custom(\"Unexpected end of script.\" at " + test::render_token(last) + ")\n")
            << script;
        EXPECT_EQ(parsed.parser->status, Parser_Status::Strong_Error) << script;
        EXPECT_TRUE(parsed.parser->halted) << script;
        // The depth must return to 0 on the failing path too; a level left behind would shrink the
        // room for any later expression of the same parser.
        EXPECT_EQ(parsed.parser->depth, 0) << script;
    }
    // Where only a further operator is looked for, the end is the end of the expression.
    std::pmr::monotonic_buffer_resource memory;
    // After b an operator may follow but need not, so running out of tokens here is success and
    // must not set halted.
    Parsed parsed = parse("a + b", &memory);
    EXPECT_TRUE(parsed.ok);
    EXPECT_FALSE(parsed.parser->halted);
}

// Joins count copies of piece. The count must not be negative, since it is converted to an
// unsigned size for the reservation.
std::string repeated(std::string_view piece, int64_t count) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

TEST(Expression, NestingDeeperThanTheLimitEndsTheParse) {
    struct Case {
        std::string script;
        std::string error;
    };
    // Levels count from 1 for the outermost expression, and the error stands at the token that
    // would open level 1001. With "(" that is column 1001. With "f(" every level takes two
    // columns, so the 1001st name is at 2 * 1000 + 1 = 2001. In the last row the first "+" is
    // binary and the prefixes start at column 5, two columns apart; the 1000th, at 5 + 2 * 999 =
    // 2003, is on level 1001.
    const Case cases[] = {
        {repeated("(", 1'000'000) + "a",
         "Custom(\"Nesting is too deep.\" at Parentheses_Left @1:1001)\n"},
        {repeated("-", 1'000'000) + "a", "Custom(\"Nesting is too deep.\" at Minus @1:1001)\n"},
        {repeated("!", 1'001) + "a", "Custom(\"Nesting is too deep.\" at Exclamation @1:1001)\n"},
        // Every "[" opens a list whose elements are counted ahead: a million of them must not
        // read the tokens once per list.
        {repeated("[", 1'000'000) + "a",
         "Custom(\"Nesting is too deep.\" at Brace_Left @1:1001)\n"},
        {repeated("f(", 1'001) + "a",
         "Custom(\"Nesting is too deep.\" at Identifier \"f\" @1:2001)\n"},
        // After "a +" every "-" and "+" is a prefix operator, one level each.
        {"a" + repeated(" + -", 1'000) + "b", "Custom(\"Nesting is too deep.\" at Plus @1:2003)\n"},
    };
    for (const auto& c : cases) {
        std::pmr::monotonic_buffer_resource memory;
        Parsed parsed = parse(c.script, &memory);
        // Only the first 20 characters go into the message, as some scripts are a million
        // characters or more.
        EXPECT_FALSE(parsed.ok) << c.script.substr(0, 20);
        EXPECT_EQ(parsed.errors, c.error) << c.script.substr(0, 20);
        EXPECT_EQ(parsed.parser->status, Parser_Status::Strong_Error);
        EXPECT_TRUE(parsed.parser->halted);
        EXPECT_EQ(parsed.parser->depth, 0);
    }
}

TEST(Expression, NestingUpToTheLimitIsParsed) {
    std::pmr::monotonic_buffer_resource memory;
    // 999 parentheses and the name inside make 1000 levels.
    Parsed parsed = parse(repeated("(", 999) + "a" + repeated(")", 999), &memory);
    EXPECT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.errors, "");
    // One more pair puts the name on level 1001, just past the limit.
    parsed = parse(repeated("(", 1000) + "a" + repeated(")", 1000), &memory);
    EXPECT_FALSE(parsed.ok);
}

// Operators of one power chain to the left at a constant depth, however long the chain.
TEST(Expression, FlatChainsDoNotNest) {
    std::pmr::monotonic_buffer_resource memory;
    // Each piece adds a sum whose right side is a * (b . c), so three powers are climbed and left
    // again 20,000 times. That is far beyond the limit of 1000 levels, and passes only if finished
    // operands give their levels back.
    std::string script = "a" + repeated(" + a * b . c", 20'000);
    Parser* parser = parser_over_script(script, &memory);
    auto [expression, ok] = parser_parse_expression(parser, 0);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(parser->errors.empty());
    EXPECT_EQ(parser->index, std::ssize(parser->lexer->tokens));
    int64_t chain = 0;
    // Follows the left operands in a loop, so the check needs no deep stack of its own. The
    // outermost node is the last "+"; the walk ends at the first a, which is no binary node, after
    // one step per "+".
    for (const auto* node = std::get_if<AST_Node_Binary_Expression*>(&expression); node != nullptr;
         node = std::get_if<AST_Node_Binary_Expression*>(&(*node)->left))
        ++chain;
    EXPECT_EQ(chain, 20'000);
}

}  // namespace
}  // namespace quillow
