/*
 * Runs the statement parser on short scripts and compares the rendered tree, success flag,
 * recorded errors, parser status and next unread token with expected values. Most tests are tables
 * of rows: each script is lexed into a fresh parser, parsed either as one statement or as a braced
 * block, and rendered to text for the comparison. Where the text form can't show enough, such as
 * source offsets, null data or the nesting count, tests build the parser themselves and read the
 * tree's fields. Tree and tokens live in a memory resource local to each parse, so all reading and
 * rendering must happen before that resource goes out of scope.
 */
#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "tests/parser_test_support.hpp"
#include "tests/tree_render.hpp"

namespace quillow::test {
namespace {

// Reads just one statement and leaves whatever follows it unread. That is how a row can show where
// a statement ends: for "exit exit" the outcome is one Exit with the second "exit" at 1:6 still to
// come.
Step_Outcome parse_one_statement(std::string_view script) {
    std::pmr::monotonic_buffer_resource memory;
    // A lexical error already fails the test here, so rows should hold only scripts that lex
    // cleanly; the errors they expect are the parser's.
    Parser* parser = parser_over_script(script, &memory);
    auto [statement, ok] = parser_parse_sorn_statement(parser);
    // The statement is rendered while the memory resource is alive, because names and texts in the
    // tree can be views into the script copy held there.
    return step_outcome(parser, render_statement(statement), ok);
}

// The block parser reads the opening brace itself, so scripts passed here include both braces. A
// script without the first one, such as "exit", fails at once with an expected Curly_Left and
// consumes nothing.
Step_Outcome parse_block(std::string_view script) {
    std::pmr::monotonic_buffer_resource memory;
    Parser* parser = parser_over_script(script, &memory);
    auto [statements, ok] = parser_parse_sorn_statements(parser);
    return step_outcome(parser, render_statements(statements), ok);
}

// Short names for the table rows. The two differ in what a surrounding block does next: after a
// weak error it goes on with the next statement, after a strong one it gives up and returns
// nothing. A status outlives later successes, so a block that recovers still ends as Weak.
constexpr auto Weak = Parser_Status::Weak_Error;
constexpr auto Strong = Parser_Status::Strong_Error;

// A name alone doesn't settle the form. A name followed by ":" or "{" begins an actor, while "f("
// or "x +=" begins an expression, which must then turn out to be a call or an assignment.
TEST(Statement, FormIsChosenByTheFirstTwoTokens) {
    // A row holds the script, the rendered tree, the success flag, the errors, the status and the
    // next unread token; the short rows stand for success without errors. The number before each
    // statement is its line. An empty actor list "{}" renders like no list at all. An assignment
    // keeps its left side as a parsed expression, so "(x) = 1" gives Equal(Paren(x), 1). Tags
    // after "join" are optional: "join 5" is a complete join and leaves the 5 at 1:6 unread.
    const Case cases[] = {
        {R"(a: "Hi")", R"(1: Dialogue a "Hi")"},
        {R"(a {x = 1, 2}: "Hi")", R"(1: Dialogue a{x = 1, 2} "Hi")"},
        {R"(a {}: "Hi")", R"(1: Dialogue a "Hi")"},
        {R"(a: $shake "Hi")", R"(1: Dialogue a "[shake]Hi")"},
        {"a: walk()", "1: Action a.walk()"},
        {"a {mood = 1}: walk()", "1: Action a{mood = 1}.walk()"},
        // After the actor, a token that begins neither an action nor a dialogue begins a call or
        // an assignment.
        {"a: (x) = 1", "1: Assign Equal(Paren(x), 1)"},
        {"f(1)", "1: Call f [1]"},
        {"x += 1", "1: Assign Plus_Equal(x, 1)"},
        {R"(x.y[0] = "s")", R"(1: Assign Equal(Period(x, Index(y, 0)), "s"))"},
        {"-x = 2", "1: Assign Equal(Negation(x), 2)"},
        {"if x then exit", "1: If x then 1: Exit"},
        {"if x {}", "1: If x {}"},
        {"if x == 2 { exit wait 1 }", "1: If Equal_Equal(x, 2) { 1: Exit; 1: Wait 1 }"},
        {"jump intro", "1: Jump intro"},
        {"join", "1: Join"},
        {R"(join "a", "b" exit)", R"(1: Join "a" "b")", true, "", Parser_Status::Ok,
         "Keyword_Exit \"exit\" @1:15"},
        {"join 5", "1: Join", true, "", Parser_Status::Ok, "Number_Literal 5 @1:6"},
        {"wait 1 + 2", "1: Wait Plus(1, 2)"},
        {"exit", "1: Exit"},
        {"exit exit", "1: Exit", true, "", Parser_Status::Ok, "Keyword_Exit \"exit\" @1:6"},
    };
    // Each row is parsed with its own parser and memory, so errors, status and position can't
    // carry over from one row to the next.
    for (const Case& c : cases)
        expect_outcome(c, parse_one_statement(c.script));
}

TEST(Statement, DialogueTakesTextConditionLineIDAndOptionsInThatOrder) {
    // Neighbouring strings are joined, and a compile-time name is put in brackets at its place in
    // the text: $shake "!" adds "[shake]!". Line IDs are read in base 62, with 0-9 before a-z
    // before A-Z: "1a" is 1 * 62 + 10 = 72, and eight Z digits give 62^8 - 1 = 218340105584895. A
    // bare "#" counts as an ID of 0 and is rendered, unlike a missing one. The non-ASCII text is
    // written as byte escapes, so the row doesn't depend on this source file's encoding; its bytes
    // must come through unchanged.
    const Case cases[] = {
        {R"(a: "Hel" "lo")", R"(1: Dialogue a "Hello")"},
        {R"(a: "" "")", R"(1: Dialogue a "")"},
        {R"(a: $rainbow "Hi" " there" $shake "!")", R"(1: Dialogue a "[rainbow]Hi there[shake]!")"},
        {"a: \"gr\xC3\xBC\xC3\x9F\"", "1: Dialogue a \"gr\xC3\xBC\xC3\x9F\""},
        {R"(a: "Hi" if x #1a)", R"(1: Dialogue a "Hi" if x #72)"},
        {R"(a: "Hi" #)", R"(1: Dialogue a "Hi" #0)"},
        {R"(a: "Hi" #ZZZZZZZZ)", R"(1: Dialogue a "Hi" #218340105584895)"},
        {R"(a: "Hi" {})", R"(1: Dialogue a "Hi")"},
        // Out of order, a part begins the next statement.
        {R"(a: "Hi" #1a if x)", R"(1: Dialogue a "Hi" #72)", true, "", Parser_Status::Ok,
         "Keyword_If \"if\" @1:13"},
        {R"(a: "Hi" {} #1)", R"(1: Dialogue a "Hi")", true, "", Parser_Status::Ok,
         "Line_ID \"1\" @1:13"},
        {R"(a: "Hi" b: "Ho")", R"(1: Dialogue a "Hi")", true, "", Parser_Status::Ok,
         "Identifier \"b\" @1:9"},
    };
    for (const Case& c : cases)
        expect_outcome(c, parse_one_statement(c.script));
}

TEST(Statement, OptionsCarryConditionsIDsAndUnbracedStatements) {
    // Statements of an option need no braces: they run until the next "->" or the "}" that closes
    // the options. A nested dialogue takes its own "{ ... }" first, so in the last row the inner
    // "}" ends only the options of "again". An option's condition is written before its text, as
    // "if y then", but rendered after it.
    const Case cases[] = {
        {R"(a: "Hi" { -> "Yes" b: walk() -> if y then "No" #2 })",
         R"(1: Dialogue a "Hi" -> @1 "Yes" { 1: Action b.walk() } -> @1 "No" if y #2)"},
        {R"(a: "Hi" { -> "Go" exit jump x -> "Stay" })",
         R"(1: Dialogue a "Hi" -> @1 "Go" { 1: Exit; 1: Jump x } -> @1 "Stay")"},
        // Option texts are plain literals: no compile-time names, no joined pieces.
        {R"(a: "Hi" { -> "" # })", R"(1: Dialogue a "Hi" -> @1 "" #0)"},
        {R"(a: "Hi" if x #5 { -> "y" a: "again" { -> "z" } })",
         R"(1: Dialogue a "Hi" if x #5 -> @1 "y" { 1: Dialogue a "again" -> @1 "z" })"},
    };
    for (const Case& c : cases)
        expect_outcome(c, parse_one_statement(c.script));
}

TEST(Statement, ActionTakesArgumentsDurationAsyncAndTag) {
    // The parts come in a fixed order: arguments, "for" with a duration, "async", then a tag. The
    // duration is a whole expression, so "1 + 2" is taken entirely. The last row shows that the
    // success flag and the status are separate: the action is complete and the flag is true, yet
    // the status is Weak because an error was recorded. A caller that looks only at the flag would
    // miss it.
    const Case cases[] = {
        {R"(a: walk() for 2 async "t")", R"(1: Action a.walk() for 2 async "t")"},
        {"a: walk(1, x) async", "1: Action a.walk(1, x) async"},
        {"a: walk() for 1 + 2", "1: Action a.walk() for Plus(1, 2)"},
        // "for" after "async" begins the next statement.
        {"a: walk() async for 2", "1: Action a.walk() async", true, "", Parser_Status::Ok,
         "Keyword_For \"for\" @1:17"},
        // A missing "(" is recorded and the arguments are read all the same.
        {"a: walk 5)", "1: Action a.walk(5)", true,
         "Non_Expected_Token(expected Parentheses_Left, got Number_Literal 5 @1:9, current "
         "Identifier \"walk\" @1:4)\n",
         Weak},
    };
    for (const Case& c : cases)
        expect_outcome(c, parse_one_statement(c.script));
}

TEST(Statement, EveryFailureRecordsItsErrorAndKeepsOrClearsTheLine) {
    const Case cases[] = {
        {R"(if x "a")", "1: <empty>", false,
         "Non_Expected_Token(expected Curly_Left, got String_Literal \"a\" @1:6, current "
         "Identifier \"x\" @1:4)\n",
         Weak, "String_Literal \"a\" @1:6"},
        {R"(a {x = 1 y = 2}: "Hi")", "1: <empty>", false,
         "Unexpected_Token(Identifier \"y\" @1:10)\n", Strong, "Equal @1:12"},
        {R"(a {x = 1, }: "Hi")", "1: <empty>", false,
         "Custom(\"Expected an expression.\" at Curly_Right @1:11)\n", Weak, "Colon @1:12"},
        {R"(a {x = 1} "Hi")", "1: <empty>", false,
         "Non_Expected_Token(expected Colon, got String_Literal \"Hi\" @1:11, current "
         "Curly_Right @1:9)\n",
         Weak, "String_Literal \"Hi\" @1:11"},
        {R"(a: "Hi" async)", "0: <empty>", false,
         "Non_Expected_Token(expected Curly_Left, got Keyword_Async \"async\" @1:9, current "
         "String_Literal \"Hi\" @1:4 \"A dialogue can't be asynchronous.\")\n",
         Weak, "Keyword_Async \"async\" @1:9"},
        {R"(a: "Hi" if x #1 async)", "0: <empty>", false,
         "Non_Expected_Token(expected Curly_Left, got Keyword_Async \"async\" @1:17, current "
         "Line_ID \"1\" @1:15 \"A dialogue can't be asynchronous.\")\n",
         Weak, "Keyword_Async \"async\" @1:17"},
        {R"(a: walk() async "")", "0: <empty>", false,
         "Custom(\"Cannot assign empty tag for this asynchronous action\" at String_Literal "
         "\"\" @1:18)\n",
         Weak},
        {"jump 5", "1: <empty>", false,
         "Non_Expected_Token(expected Identifier, got Number_Literal 5 @1:6, current "
         "Keyword_Jump \"jump\" @1:1)\n",
         Weak, "Number_Literal 5 @1:6"},
        {R"(join "a", })", "1: <empty>", false,
         "Non_Expected_Token(expected String_Literal, got Curly_Right @1:11, current Comma "
         "@1:9)\n",
         Weak, "Curly_Right @1:11"},
        {R"(join "a", "")", "0: <empty>", false,
         "Custom(\"Cannot join empty tags.\" at String_Literal \"\" @1:12)\n", Weak},
        {"5", "0: <empty>", false, "Unexpected_Token(Number_Literal 5 @1:1)\n", Strong},
        // A member call is a member access, neither a call nor an assignment.
        {"a.b()", "0: <empty>", false, "Unexpected_Token(Identifier \"a\" @1:1)\n", Strong},
        // The actor's name stays the statement's first token.
        {"a: 5", "0: <empty>", false, "Unexpected_Token(Identifier \"a\" @1:1)\n", Strong},
        {R"(a: "Hi" { b })", "1: <empty>", false,
         "Non_Expected_Token(expected Arrow_Right, got Identifier \"b\" @1:11, current "
         "Curly_Left @1:9)\n",
         Weak, "Identifier \"b\" @1:11"},
        {R"(a: "Hi" { -> if x "y" })", "1: <empty>", false,
         "Non_Expected_Token(expected Keyword_Then, got String_Literal \"y\" @1:19, current "
         "Identifier \"x\" @1:17)\n",
         Weak, "String_Literal \"y\" @1:19"},
        {R"(a: "Hi" { -> exit })", "1: <empty>", false,
         "Non_Expected_Token(expected String_Literal, got Keyword_Exit \"exit\" @1:14, current "
         "Arrow_Right @1:12)\n",
         Weak, "Keyword_Exit \"exit\" @1:14"},
        // Any failed statement in an option fails the dialogue.
        {R"(a: "Hi" { -> "y" jump 5 })", "1: <empty>", false,
         "Non_Expected_Token(expected Identifier, got Number_Literal 5 @1:23, current "
         "Keyword_Jump \"jump\" @1:18)\n",
         Weak, "Number_Literal 5 @1:23"},
        {R"(a: "Hi" { -> "y" b: walk(1 2) })", "1: <empty>", false,
         "Custom(\"Expected ',' or ')' after an argument.\" at Number_Literal 2 @1:28)\n", Weak,
         "Parentheses_Right @1:29"},
        {"if x then jump 5", "1: <empty>", false,
         "Non_Expected_Token(expected Identifier, got Number_Literal 5 @1:16, current "
         "Keyword_Jump \"jump\" @1:11)\n",
         Weak, "Number_Literal 5 @1:16"},
        // A bad dialogue piece stays unconsumed; a token that cannot start an expression and a
        // bad separator after an argument are consumed.
        {"a: $shake 5", "1: <empty>", false,
         "Custom(\"Expected a string or a compile-time name.\" at Number_Literal 5 @1:11)\n", Weak,
         "Number_Literal 5 @1:11"},
        {"wait )", "1: <empty>", false,
         "Custom(\"Expected an expression.\" at Parentheses_Right @1:6)\n", Weak},
        {"a: walk(1 2)", "1: <empty>", false,
         "Custom(\"Expected ',' or ')' after an argument.\" at Number_Literal 2 @1:11)\n", Weak,
         "Parentheses_Right @1:12"},
    };
    for (const Case& c : cases)
        expect_outcome(c, parse_one_statement(c.script));
}

TEST(Statement, LineIDOfMoreThanEightDigitsFailsTheLine) {
    // The digits are counted, not their value: nine zeros fail although they amount to 0. The ID
    // token is consumed before the failure, so in the second row the closing brace at 1:29 is
    // next.
    const Case cases[] = {
        {R"(a: "Hi" #123456789)", "1: <empty>", false,
         "Custom(\"Line ID is longer than eight digits.\" at Line_ID \"123456789\" @1:10)\n", Weak},
        {R"(a: "Hi" { -> "y" #000000000 })", "1: <empty>", false,
         "Custom(\"Line ID is longer than eight digits.\" at Line_ID \"000000000\" @1:19)\n", Weak,
         "Curly_Right @1:29"},
    };
    for (const Case& c : cases)
        expect_outcome(c, parse_one_statement(c.script));
}

// Wherever the tokens run out inside a statement the parse ends with one strong error at the
// last token, except after a complete expression that is neither a call nor an assignment.
TEST(Statement, ScriptCutInsideAStatementEndsTheParse) {
    // These errors name the last token that exists, since there is no later one to point at: "a:
    // walk(" reports the parenthesis at 1:8. All of them are strong, unlike a wrong token in the
    // same place, which is often weak. "jump" alone ends the parse, whereas "jump 5" is a weak
    // error.
    const Case cases[] = {
        {"a:", "1: <empty>", false, "Custom(\"Unexpected end of script.\" at Colon @1:2)\n",
         Strong},
        {"a {", "1: <empty>", false, "Custom(\"Unexpected end of script.\" at Curly_Left @1:3)\n",
         Strong},
        {"a {x = 1", "1: <empty>", false,
         "Custom(\"Unexpected end of script.\" at Number_Literal 1 @1:8)\n", Strong},
        {R"(a: "Hi" {)", "1: <empty>", false,
         "Custom(\"Unexpected end of script.\" at Curly_Left @1:9)\n", Strong},
        {R"(a: "Hi" { -> "y")", "1: <empty>", false,
         "Custom(\"Unexpected end of script.\" at String_Literal \"y\" @1:14)\n", Strong},
        {R"(a: "Hi" { -> if)", "1: <empty>", false,
         "Custom(\"Unexpected end of script.\" at Keyword_If \"if\" @1:14)\n", Strong},
        {R"(a: "Hi" if)", "1: <empty>", false,
         "Custom(\"Unexpected end of script.\" at Keyword_If \"if\" @1:9)\n", Strong},
        {"a: $rainbow", "1: <empty>", false,
         "Custom(\"Unexpected end of script.\" at Comptime_Function \"rainbow\" @1:4)\n", Strong},
        {"a: walk", "1: <empty>", false,
         "Custom(\"Unexpected end of script.\" at Identifier \"walk\" @1:4)\n", Strong},
        {"a: walk(", "1: <empty>", false,
         "Custom(\"Unexpected end of script.\" at Parentheses_Left @1:8)\n", Strong},
        {"a: walk() for", "1: <empty>", false,
         "Custom(\"Unexpected end of script.\" at Keyword_For \"for\" @1:11)\n", Strong},
        {"if x", "1: <empty>", false,
         "Custom(\"Unexpected end of script.\" at Identifier \"x\" @1:4)\n", Strong},
        {"if x then", "1: <empty>", false,
         "Custom(\"Unexpected end of script.\" at Keyword_Then \"then\" @1:6)\n", Strong},
        {"if x {", "1: <empty>", false,
         "Custom(\"Unexpected end of script.\" at Curly_Left @1:6)\n", Strong},
        {"jump", "1: <empty>", false,
         "Custom(\"Unexpected end of script.\" at Keyword_Jump \"jump\" @1:1)\n", Strong},
        {R"(join "a",)", "1: <empty>", false,
         "Custom(\"Unexpected end of script.\" at Comma @1:9)\n", Strong},
        {"wait", "1: <empty>", false,
         "Custom(\"Unexpected end of script.\" at Keyword_Wait \"wait\" @1:1)\n", Strong},
        {"x =", "1: <empty>", false, "Custom(\"Unexpected end of script.\" at Equal @1:3)\n",
         Strong},
        // Complete statements at the very end stay whole.
        {"f()", "1: Call f []"},
        {R"(a: "Hi" #1)", R"(1: Dialogue a "Hi" #1)"},
        {R"(a: walk() async)", "1: Action a.walk() async"},
        // A complete expression that is neither keeps the invalid statement.
        {"x", "0: <empty>", false, "Unexpected_Token(Identifier \"x\" @1:1)\n", Strong},
        {"a: (x)", "0: <empty>", false, "Unexpected_Token(Identifier \"a\" @1:1)\n", Strong},
    };
    for (const Case& c : cases)
        expect_outcome(c, parse_one_statement(c.script));
}

TEST(StatementBlock, KeepsFailedStatementsUnlessTheErrorIsStrong) {
    // On success a block holds one entry per attempted statement, failed ones included, so its
    // size is not the number of usable statements. On a strong error the statements already read
    // are dropped too: "{ exit 5 exit }" gives "{}" although the first exit was parsed. The error
    // also passes outwards through nested blocks, as the 5 inside "if x { 5 }" shows. In the row
    // without braces, "current" is Invalid @0:0 because nothing has been consumed yet.
    const Case cases[] = {
        {"{}", "{}"},
        {"{ exit }", "{ 1: Exit }"},
        // A weak error leaves an empty statement (line 0 on this path) and the block goes on.
        {R"({ a: walk() async "" exit })", "{ 0: <empty>; 1: Exit }", true,
         "Custom(\"Cannot assign empty tag for this asynchronous action\" at String_Literal "
         "\"\" @1:20)\n",
         Weak},
        // So does a bad separator: "2" is consumed, then the ")" fails as an expression of its
        // own.
        {"{ b: walk(1 2) exit }", "{ 1: <empty>; 1: <empty>; 1: Exit }", true,
         "Custom(\"Expected ',' or ')' after an argument.\" at Number_Literal 2 @1:13)\n"
         "Custom(\"Expected an expression.\" at Parentheses_Right @1:14)\n",
         Weak},
        // A failed demand or dialogue piece leaves its token, which the next statement cannot
        // start with either: it is consumed there without a second error.
        {"{ jump ) exit }", "{ 1: <empty>; 1: <empty>; 1: Exit }", true,
         "Non_Expected_Token(expected Identifier, got Parentheses_Right @1:8, current "
         "Keyword_Jump \"jump\" @1:3)\n",
         Weak},
        {"{ a: $shake ) exit }", "{ 1: <empty>; 1: <empty>; 1: Exit }", true,
         "Custom(\"Expected a string or a compile-time name.\" at Parentheses_Right @1:13)\n",
         Weak},
        {"{ exit 5 exit }", "{}", false, "Unexpected_Token(Number_Literal 5 @1:8)\n", Strong,
         "Keyword_Exit \"exit\" @1:10"},
        {"{ if x { 5 } exit }", "{}", false, "Unexpected_Token(Number_Literal 5 @1:10)\n", Strong,
         "Curly_Right @1:12"},
        {"exit", "{}", false,
         "Non_Expected_Token(expected Curly_Left, got Keyword_Exit \"exit\" @1:1, current "
         "Invalid @0:0)\n",
         Weak, "Keyword_Exit \"exit\" @1:1"},
        {"{", "{}", false, "Custom(\"Unexpected end of script.\" at Curly_Left @1:1)\n", Strong},
        {"{ exit", "{}", false,
         "Custom(\"Unexpected end of script.\" at Keyword_Exit \"exit\" @1:3)\n", Strong},
    };
    for (const Case& c : cases)
        expect_outcome(c, parse_block(c.script));
}

// Statements and options take the line of their first token; an expression, a condition or
// options go on across line breaks.
TEST(StatementBlock, LinesFollowTheFirstTokens) {
    std::pmr::monotonic_buffer_resource memory;
    Parser* parser = parser_over_script(
        "{\n"
        "  a: \"Hi\"\n"
        "  if ready {\n"
        "    -> \"Yes\" b: nod()\n"
        "       exit\n"
        "    -> \"No\"\n"
        "  }\n"
        "  if x then\n"
        "    jump end\n"
        "  x = 1\n"
        "    + 2\n"
        "  c {mood = 1}\n"
        "  : \"Hm\"\n"
        "}",
        &memory);
    auto [statements, ok] = parser_parse_sorn_statements(parser);
    EXPECT_TRUE(ok);
    EXPECT_EQ(render_errors(parser), "");
    EXPECT_EQ(render_statements(statements),
              "{ 2: Dialogue a \"Hi\" if ready -> @4 \"Yes\" { 4: Action b.nod(); 5: Exit } "
              "-> @6 \"No\"; "
              "8: If x then 9: Jump end; "
              "10: Assign Equal(x, Plus(1, 2)); "
              "12: Dialogue c{mood = 1} \"Hm\" }");
}

// The locale tool writes a missing line ID just past the dialogue's text and condition, or
// just past the option's text.
TEST(Statement, IDSitesLieJustPastTextAndCondition) {
    // This string is kept for computing offsets. The parser works on a copy that only gains a
    // newline at the end, so positions in both agree.
    const std::string script =
        "{\n"
        "  a: \"Hel\" $shake \"lo\" if met #1 {\n"
        "    -> \"Yes\" #\n"
        "    -> if x then \"No\"\n"
        "  }\n"
        "  b: \"Bye\"\n"
        "}";
    std::pmr::monotonic_buffer_resource memory;
    Parser* parser = parser_over_script(script, &memory);
    auto [statements, ok] = parser_parse_sorn_statements(parser);
    // A failed block comes back empty, so the test stops here and at the size check below before
    // it indexes the statements.
    ASSERT_TRUE(ok);
    ASSERT_EQ(statements.size(), 2u);
    // Gives the offset just after the first occurrence of the text. The text must occur in the
    // script: a failed find would wrap round to its length minus one and not stand out as an
    // error. It must also be worded so that its first occurrence is the wanted one.
    auto past = [&](std::string_view text) {
        return static_cast<int64_t>(script.find(text) + text.size());
    };

    const auto& first = std::get<AST_Node_Statement_Sorn_Dialogue>(statements[0].statement);
    EXPECT_TRUE(first.has_line_id);
    // The site is recorded even though this dialogue already has an ID. "if met" starts at offset
    // 25 and is six characters long, so the site is 31, the space before "#1".
    EXPECT_EQ(first.id_site, past("if met"));
    ASSERT_EQ(first.options.size(), 2u);
    // A bare "#" sets the flag although it carries no digits.
    EXPECT_TRUE(first.options[0].has_line_id);
    EXPECT_EQ(first.options[0].id_site, past("\"Yes\""));
    EXPECT_FALSE(first.options[1].has_line_id);
    // An option's condition precedes its text, so the text alone decides the site, whereas for a
    // dialogue the condition comes last.
    EXPECT_EQ(first.options[1].id_site, past("\"No\""));

    const auto& second = std::get<AST_Node_Statement_Sorn_Dialogue>(statements[1].statement);
    EXPECT_FALSE(second.has_line_id);
    // The ID is 0 here just as it is for a bare "#" or "#0", so only has_line_id tells a missing
    // ID from a written one.
    EXPECT_EQ(second.id, 0u);
    EXPECT_EQ(second.id_site, past("\"Bye\""));
}

TEST(Statement, DialogueWithoutPartsHasEmptyConditionNoIDAndNoOptions) {
    std::pmr::monotonic_buffer_resource memory;
    Parser* parser = parser_over_script("a: \"Hi\"", &memory);
    auto [statement, ok] = parser_parse_sorn_statement(parser);
    ASSERT_TRUE(ok);
    const auto& dialogue = std::get<AST_Node_Statement_Sorn_Dialogue>(statement.statement);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(dialogue.condition));
    EXPECT_EQ(dialogue.id, 0u);
    EXPECT_FALSE(dialogue.has_line_id);
    EXPECT_TRUE(dialogue.options.empty());
    // Without options the span is not merely empty but null: it points at no storage.
    EXPECT_EQ(dialogue.options.data(), nullptr);
    EXPECT_TRUE(dialogue.actor.assignment_list.empty());
    // One piece is the literal itself, a view into the script.
    const std::string_view code = parser->lexer->source_code.code;
    // Both bounds are needed to show that the text lies inside the lexed source and was not
    // copied. The tree therefore depends on the source text staying alive. Joined pieces can't be
    // such a view, since quotes and spaces lie between them in the script.
    EXPECT_GE(dialogue.line.data(), code.data());
    EXPECT_LT(dialogue.line.data(), code.data() + code.size());
}

TEST(Statement, NestingTooDeepEndsTheParse) {
    std::string script;
    // The repeats form one statement nested 5000 levels deep, each "then" holding the next "if",
    // with the final "exit" innermost.
    for (int i = 0; i < 5000; ++i)
        script += "if x then ";
    script += "exit";
    std::pmr::monotonic_buffer_resource memory;
    Parser* parser = parser_over_script(script, &memory);
    auto [statement, ok] = parser_parse_sorn_statement(parser);
    EXPECT_FALSE(ok);
    // One error in total means that the levels unwinding after the failure add none of their own.
    // The check also has to stop the test before the first error is read.
    ASSERT_EQ(parser->errors.size(), 1u);
    const auto* error = std::get_if<Parser_Error_Custom>(&parser->errors[0]);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message, "Nesting is too deep.");
    EXPECT_EQ(parser->status, Parser_Status::Strong_Error);
    // The nesting count must be back at zero even after a failure: every level that was entered
    // has to be left on the error path too, or the count would stay too high.
    EXPECT_EQ(parser->depth, 0);
}

}  // namespace
}  // namespace quillow::test
