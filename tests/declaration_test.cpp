/*
 * Checks the parser one declaration at a time, comparing the tree as text together with the
 * success flag, the recorded errors, the parser status and the token at which it stopped. Most
 * tests are tables of short scripts: each row goes through a new parser, which makes a single
 * parse call, and the outcome is matched against the row. Rows with one of the two error statuses
 * show how far the parser had read when it gave up. One test instead reads five declarations
 * through the same parser and looks at the nodes themselves.
 */
#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
#include <string_view>

#include "tests/parser_test_support.hpp"
#include "tests/tree_render.hpp"

namespace quillow::test {
namespace {

// Makes one parse call, so whatever follows the first declaration stays unread and can be
// compared: "x -= 1 x" succeeds and leaves the second x, at column 8, as the next token.
Step_Outcome parse_one_declaration(std::string_view script) {
    // A new arena for each script keeps the rows independent. It must outlive the parser and tree
    // that use it.
    std::pmr::monotonic_buffer_resource memory;
    Parser* parser = parser_over_script(script, &memory);
    auto [declaration, ok] = parser_parse_declaration(parser);
    // Runs after the parse, because the status, errors and stopping point are read from the
    // parser. The tree is rendered here, while the arena still exists, and also after a failure,
    // when it gives "<empty>".
    return step_outcome(parser, render_declaration(declaration), ok);
}

void expect_cases(std::span<const Case> cases) {
    for (const Case& c : cases)
        expect_outcome(c, parse_one_declaration(c.script));
}

// In the tables, a Non_Expected_Token error has this status and leaves the offending token unread.
// In "var x 5" the parser wanted Equal after x, so 5 at column 7 is both the reported token and
// the next one.
constexpr auto Weak = Parser_Status::Weak_Error;
// Goes with Unexpected_Token errors and with scripts that end too early. The offending token may
// be consumed or left, depending on where it was met, so rows that leave a token behind name it.
constexpr auto Strong = Parser_Status::Strong_Error;

// The left side of an assignment is parsed as an expression, so a call or an indexed member is
// accepted there. In "x == 1 2" the comparison is read first, and 2 at column 8 is then rejected
// where the assignment operator would be. The name "true" is refused after "var" as Number_Literal
// 1, since the lexer has already turned it into a number.
TEST(Declaration, VariablesAndAssignments) {
    const Case cases[] = {
        {"var x = 1", "Var x = 1"},
        {"var list = [1, f(2)]", "Var list = [1, Call f [2]]"},
        {"x += 1", "Assign Plus_Equal(x, 1)"},
        {"x -= 1 x", "Assign Minus_Equal(x, 1)", true, "", Parser_Status::Ok,
         "Identifier \"x\" @1:8"},
        {"a.b[0] *= 2", "Assign Star_Equal(Period(a, Index(b, 0)), 2)"},
        {"f() /= 2", "Assign Slash_Equal(Call f [], 2)"},
        {"var x 5", "<empty>", false,
         "Non_Expected_Token(expected Equal, got Number_Literal 5 @1:7, current Identifier "
         "\"x\" @1:5)\n",
         Weak, "Number_Literal 5 @1:7"},
        {"var if = 1", "<empty>", false,
         "Non_Expected_Token(expected Identifier, got Keyword_If \"if\" @1:5, current "
         "Keyword_Var \"var\" @1:1)\n",
         Weak, "Keyword_If \"if\" @1:5"},
        {"var true = 1", "<empty>", false,
         "Non_Expected_Token(expected Identifier, got Number_Literal 1 @1:5, current "
         "Keyword_Var \"var\" @1:1)\n",
         Weak, "Number_Literal 1 @1:5"},
        // A lone expression, a call included, takes the next token as its operator.
        {"f() var", "<empty>", false, "Unexpected_Token(Keyword_Var \"var\" @1:5)\n", Strong},
        {"x == 1 2", "<empty>", false, "Unexpected_Token(Number_Literal 2 @1:8)\n", Strong},
    };
    expect_cases(cases);
}

// The reported token and the next token are the same in each row: nothing is consumed when no
// declaration can start there.
TEST(Declaration, FirstTokenOfNoFormIsAStrongErrorAndStays) {
    const Case cases[] = {
        {"if x", "<empty>", false, "Unexpected_Token(Keyword_If \"if\" @1:1)\n", Strong,
         "Keyword_If \"if\" @1:1"},
        {"5", "<empty>", false, "Unexpected_Token(Number_Literal 5 @1:1)\n", Strong,
         "Number_Literal 5 @1:1"},
        {R"("s")", "<empty>", false, "Unexpected_Token(String_Literal \"s\" @1:1)\n", Strong,
         "String_Literal \"s\" @1:1"},
        {"}", "<empty>", false, "Unexpected_Token(Curly_Right @1:1)\n", Strong, "Curly_Right @1:1"},
        {"#1", "<empty>", false, "Unexpected_Token(Line_ID \"1\" @1:2)\n", Strong,
         "Line_ID \"1\" @1:2"},
    };
    expect_cases(cases);
}

// A comma must be followed by another field, so "a, }" fails weakly at the brace. A missing comma
// fails strongly and consumes the token found in its place: in "enum E { a b }" b at column 12 is
// gone and the brace at column 14 comes next. Values stay unevaluated trees, as in Plus(1, 2).
TEST(Declaration, EnumerationFieldsAreSeparatedByCommas) {
    const Case cases[] = {
        {"enum E {}", "Enum E {}"},
        {"enum E { a }", "Enum E {a}"},
        {"enum E { a, b = 2, c }", "Enum E {a, b = 2, c}"},
        {"enum E { a = 1 + 2 }", "Enum E {a = Plus(1, 2)}"},
        {"enum E { a, }", "<empty>", false,
         "Non_Expected_Token(expected Identifier, got Curly_Right @1:13, current Comma @1:11)\n",
         Weak, "Curly_Right @1:13"},
        {"enum E { a b }", "<empty>", false, "Unexpected_Token(Identifier \"b\" @1:12)\n", Strong,
         "Curly_Right @1:14"},
        {"enum E { a = 1 b }", "<empty>", false, "Unexpected_Token(Identifier \"b\" @1:16)\n",
         Strong, "Curly_Right @1:18"},
        {"enum E a", "<empty>", false,
         "Non_Expected_Token(expected Curly_Left, got Identifier \"a\" @1:8, current Identifier "
         "\"E\" @1:6)\n",
         Weak, "Identifier \"a\" @1:8"},
        {"enum 5 {}", "<empty>", false,
         "Non_Expected_Token(expected Identifier, got Number_Literal 5 @1:6, current "
         "Keyword_Enum \"enum\" @1:1)\n",
         Weak, "Number_Literal 5 @1:6"},
    };
    expect_cases(cases);
}

// Unlike in an enumeration, a missing comma here is a weak error and the token stays: "f(a b)"
// stops at b, column 14.
TEST(Declaration, FunctionParameterTypesAreSeparatedByCommas) {
    const Case cases[] = {
        {"function f()", "Function f()"},
        {"function f(number, string)", "Function f(number, string)"},
        {"function f(a, )", "<empty>", false,
         "Non_Expected_Token(expected Identifier, got Parentheses_Right @1:15, current Comma "
         "@1:13)\n",
         Weak, "Parentheses_Right @1:15"},
        {"function f(a b)", "<empty>", false,
         "Non_Expected_Token(expected Comma, got Identifier \"b\" @1:14, current Identifier "
         "\"a\" @1:12)\n",
         Weak, "Identifier \"b\" @1:14"},
        {"function f a", "<empty>", false,
         "Non_Expected_Token(expected Parentheses_Left, got Identifier \"a\" @1:12, current "
         "Identifier \"f\" @1:10)\n",
         Weak, "Identifier \"a\" @1:12"},
        {"function ()", "<empty>", false,
         "Non_Expected_Token(expected Identifier, got Parentheses_Left @1:10, current "
         "Keyword_Function \"function\" @1:1)\n",
         Weak, "Parentheses_Left @1:10"},
        // Tokens that end right after the "(" leave a signature without parameters.
        {"function f(", "Function f()"},
    };
    expect_cases(cases);
}

// One comma may stand between members or after the last one, but not two: in "x = 1,, y" the first
// comma is taken and the second, at column 17, is met where a member name is required.
TEST(Declaration, ActorMembersTakeOptionalCommas) {
    const Case cases[] = {
        {"actor A {}", "Actor A {}"},
        {"actor A { x = 1, y = 2 }", "Actor A {x = 1, y = 2}"},
        {"actor A { x = 1 y = 2 }", "Actor A {x = 1, y = 2}"},
        {"actor A { x = 1, y = 2, }", "Actor A {x = 1, y = 2}"},
        {"actor A { x = 1,, y = 2 }", "<empty>", false,
         "Non_Expected_Token(expected Identifier, got Comma @1:17, current Comma @1:16)\n", Weak,
         "Comma @1:17"},
        {"actor A { x 5 }", "<empty>", false,
         "Non_Expected_Token(expected Equal, got Number_Literal 5 @1:13, current Identifier "
         "\"x\" @1:11)\n",
         Weak, "Number_Literal 5 @1:13"},
        {"actor sorn {}", "<empty>", false,
         "Non_Expected_Token(expected Identifier, got Keyword_Sorn \"sorn\" @1:7, current "
         "Keyword_Actor \"actor\" @1:1)\n",
         Weak, "Keyword_Sorn \"sorn\" @1:7"},
        {"actor A x = 1", "<empty>", false,
         "Non_Expected_Token(expected Curly_Left, got Identifier \"x\" @1:9, current "
         "Identifier \"A\" @1:7)\n",
         Weak, "Identifier \"x\" @1:9"},
    };
    expect_cases(cases);
}

// The number before each statement in the expected text is 1 for one that parsed and 0 for one
// that failed. A failed statement can therefore sit in a declaration that still reports success,
// with only the status and the error showing the problem.
TEST(Declaration, SornBodyIsAStatementBlock) {
    const Case cases[] = {
        {"sorn S {}", "Sorn S {}"},
        {R"(sorn S { a: "Hi" exit })", R"(Sorn S { 1: Dialogue a "Hi"; 1: Exit })"},
        // A weak error keeps the block going; the declaration loop then drops it.
        {R"(sorn S { a: walk() async "" exit })", "Sorn S { 0: <empty>; 1: Exit }", true,
         "Custom(\"Cannot assign empty tag for this asynchronous action\" at String_Literal "
         "\"\" @1:27)\n",
         Weak},
        {"sorn S { exit 5 }", "<empty>", false, "Unexpected_Token(Number_Literal 5 @1:15)\n",
         Strong, "Curly_Right @1:17"},
        {"sorn S exit", "<empty>", false,
         "Non_Expected_Token(expected Curly_Left, got Keyword_Exit \"exit\" @1:8, current "
         "Identifier \"S\" @1:6)\n",
         Weak, "Keyword_Exit \"exit\" @1:8"},
        {"sorn {}", "<empty>", false,
         "Non_Expected_Token(expected Identifier, got Curly_Left @1:6, current Keyword_Sorn "
         "\"sorn\" @1:1)\n",
         Weak, "Curly_Left @1:6"},
    };
    expect_cases(cases);
}

TEST(Declaration, EmptyListsTakeNoStorage) {
    std::pmr::monotonic_buffer_resource memory;
    // The declarations need no separator: each parse call continues where the previous one
    // stopped.
    Parser* parser =
        parser_over_script("enum E {} function f() actor A {} sorn S {} enum F { a }", &memory);
    // The calls must follow the order of the script, because std::get throws
    // std::bad_variant_access if the declaration is of another kind.
    auto enumeration = std::get<AST_Node_Assignment_Enum>(parser_parse_declaration(parser).first);
    auto function = std::get<AST_Node_Assignment_Function>(parser_parse_declaration(parser).first);
    auto actor = std::get<AST_Node_Assignment_Actor>(parser_parse_declaration(parser).first);
    auto sorn = std::get<AST_Node_Assignment_Sorn>(parser_parse_declaration(parser).first);
    // A null data pointer is a stricter check than a size of zero, which a list with reserved
    // storage would also pass.
    EXPECT_EQ(enumeration.fields.data(), nullptr);
    EXPECT_EQ(function.parameter_types.data(), nullptr);
    EXPECT_EQ(actor.members.data(), nullptr);
    EXPECT_EQ(sorn.statements.data(), nullptr);
    // A field without "=" has no value at all, which is not an empty one.
    auto fields = std::get<AST_Node_Assignment_Enum>(parser_parse_declaration(parser).first);
    // Stops the test on a wrong count, since the next line indexes the first field.
    ASSERT_EQ(fields.fields.size(), 1u);
    EXPECT_FALSE(fields.fields[0].pre_assigned_expr.has_value());
}

// With no token left to point at, the error names the last one read: "enum E { a = 1" reports the
// 1 at column 14. Cuts after an opening brace, a comma, an operator or a complete item all fail
// strongly, even where a comma or closing bracket was the only thing still to come.
TEST(Declaration, ScriptCutInsideADeclarationEndsTheParse) {
    const Case cases[] = {
        {"var", "<empty>", false,
         "Custom(\"Unexpected end of script.\" at Keyword_Var \"var\" @1:1)\n", Strong},
        {"var x =", "<empty>", false, "Custom(\"Unexpected end of script.\" at Equal @1:7)\n",
         Strong},
        {"enum E {", "<empty>", false, "Custom(\"Unexpected end of script.\" at Curly_Left @1:8)\n",
         Strong},
        {"enum E { a", "<empty>", false,
         "Custom(\"Unexpected end of script.\" at Identifier \"a\" @1:10)\n", Strong},
        {"enum E { a = 1", "<empty>", false,
         "Custom(\"Unexpected end of script.\" at Number_Literal 1 @1:14)\n", Strong},
        {"function f(a", "<empty>", false,
         "Custom(\"Unexpected end of script.\" at Identifier \"a\" @1:12)\n", Strong},
        {"function f(a,", "<empty>", false,
         "Custom(\"Unexpected end of script.\" at Comma @1:13)\n", Strong},
        {"actor A { x = 1", "<empty>", false,
         "Custom(\"Unexpected end of script.\" at Number_Literal 1 @1:15)\n", Strong},
        {"actor A { x = 1,", "<empty>", false,
         "Custom(\"Unexpected end of script.\" at Comma @1:16)\n", Strong},
        {"sorn S { exit", "<empty>", false,
         "Custom(\"Unexpected end of script.\" at Keyword_Exit \"exit\" @1:10)\n", Strong},
        {"x", "<empty>", false, "Custom(\"Unexpected end of script.\" at Identifier \"x\" @1:1)\n",
         Strong},
        {"x +=", "<empty>", false, "Custom(\"Unexpected end of script.\" at Plus_Equal @1:4)\n",
         Strong},
    };
    expect_cases(cases);
}

}  // namespace
}  // namespace quillow::test
