/*
 * Checks, byte for byte, the text that the syntax error reporter writes to standard output. A test
 * lexes a script and then gets its errors in one of two ways: it lets the real parser fail on the
 * script, or it pushes hand-made error records into a parser that has parsed nothing. The report
 * is captured from stdout, its colour escapes are turned into readable tags, and the result is
 * compared with a golden text. The lexers and parsers of a test live in one memory resource owned
 * by the fixture, and the library environment has to be set up before the first of them is made.
 */
#include <gtest/gtest.h>

#include <memory_resource>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "quillow/lexer/lexer.hpp"
#include "quillow/parser/parser.hpp"
#include "quillow/quillow.hpp"

namespace quillow {
namespace {

// Names each escape of the report, so that a golden text reads as text and still compares byte
// for byte.
std::string readable(std::string_view text) {
    // No escape here is a prefix of another, so the order of the table doesn't matter. An escape
    // that isn't listed passes through unchanged and makes the comparison with a golden text fail,
    // so a new colour in the report needs a new row here.
    static constexpr std::pair<std::string_view, std::string_view> tags[] = {
        {"\x1b[0m", "{/}"},       {"\x1b[90m", "{gray}"}, {"\x1b[91m", "{red}"},
        {"\x1b[93m", "{yellow}"}, {"\x1b[96m", "{cyan}"},
    };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool tagged = false;
        for (auto [escape, tag] : tags) {
            // Near the end of the text substr returns fewer bytes than asked for, so a cut escape
            // compares unequal and nothing is read past the end.
            if (text.substr(i, escape.size()) == escape) {
                out += tag;
                i += escape.size();
                tagged = true;
                break;
            }
        }
        // The index moves by one byte here or by a whole escape above, never by both, so the byte
        // after an escape is tested for a tag of its own. Two escapes in a row thus give two tags.
        if (!tagged) out += text[i++];
    }
    return out;
}

// Needed because the box-drawing pieces are several bytes long in UTF-8, so the
// count-and-character constructor of std::string can't repeat them. A count of zero gives an empty
// string.
std::string repeat(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// The block of an unexpected token on a row of a one-digit gutter.
std::string unexpected(std::string_view position, std::string_view gutter, std::string_view row,
                       std::string_view underline, int blanks = 0) {
    // The two lower rows begin with three literal spaces, which stand for the space, the digit and
    // the space of the gutter above. A two-digit line number would shift them, so such blocks are
    // spelled out in their tests. Red stays on from the underline to the end of the label, where
    // the only reset of these two rows stands. `blanks` is the label's indent, and the caller
    // works it out.
    return "intro.sorn(" + std::string(position) + ") {red}Error{/}: Unexpected token\n" +
           " {cyan}" + std::string(gutter) + " {gray}│ {/}" + std::string(row) + "\n" +
           "   {gray}│ {red}" + std::string(underline) + "\n" + "   {gray}│ {red}" +
           std::string(blanks, ' ') + "Invalid statement{/}\n";
}

// GoogleTest builds a new fixture object for each test, so tests share the library environment but
// no lexers, parsers or errors.
class Syntax_Report : public testing::Test {
protected:
    // Runs once before the first test of the suite, and its counterpart once after the last one,
    // so no test may deinitialize the environment itself.
    static void SetUpTestSuite() { initialize_environment(); }
    static void TearDownTestSuite() { deinitialize_environment(); }

    // With `context` at 0 a report shows only the rows of the error itself; a higher number adds
    // up to that many lines before and after. A failed creation is recorded but doesn't end the
    // test, because a helper that returns a value can't use the ASSERT macros.
    Lexer* lex(std::string_view text, int64_t context = 0, const char* path = "intro.sorn") {
        Lexer_Options options;
        options.filepath = path;
        options.error_context_amount = context;
        auto [lexer, ok] = lexer_create(text, options, &memory);
        EXPECT_TRUE(ok) << text;
        return lexer;
    }

    // A parser over the lexer's tokens that has parsed nothing: the test records the errors.
    Parser* parser_over(Lexer* lexer) {
        // Placement new puts the parser into the fixture's memory, so it must not be deleted: its
        // storage goes away with the fixture. The lexer has to be attached by hand, since the
        // constructor gets only the memory resource, and the report needs the source text and path
        // that were given to the lexer.
        auto* parser = new (memory.allocate(sizeof(Parser), alignof(Parser))) Parser(&memory);
        parser->lexer = lexer;
        return parser;
    }

    // Finds a token by the exact position where it starts, not by a column inside it. In "x8 = 8"
    // the number is found at column 6, but column 2 finds nothing. The token is returned by value,
    // so a test can change its copy without touching the lexer's list.
    static Token token_at(const Lexer* lexer, int64_t line, int64_t column) {
        for (const Token& token : lexer->tokens)
            if (token.line == line && token.column == column) return token;
        // Records a failure and goes on with an empty token, so a wrong position in a test shows
        // up under its own message as well as in the failed comparison.
        ADD_FAILURE() << "no token at " << line << ":" << column;
        return Token{};
    }

    static std::string report(const Parser* parser) {
        // Output that is still pending must leave before the capture starts, or it would become
        // part of the report.
        flush_output();
        testing::internal::CaptureStdout();
        parser_report_errors(parser);
        // The report has to be flushed while the capture is still on. Otherwise its buffered tail
        // could miss the captured text and turn up in a later one.
        flush_output();
        return readable(testing::internal::GetCapturedStdout());
    }

    // The report of a script that parses with errors.
    std::string report_of(std::string_view script, int64_t context = 0) {
        // Unlike the tests that push records, this path takes whatever errors the parser itself
        // makes, so a golden text built on it also fixes how the parser goes on after an error. If
        // no parser comes back, the empty string makes the comparison fail instead of a null
        // pointer being read.
        Lexer* lexer = lex(script, context);
        auto [parser, ok] = parser_create(lexer, &memory);
        EXPECT_FALSE(ok) << script;
        return parser == nullptr ? std::string() : report(parser);
    }

    // Frees its blocks all at once when the fixture is destroyed. Pointers from the helpers are
    // valid until then and must not be kept beyond the test.
    std::pmr::monotonic_buffer_resource memory;
};

// With an empty error list even the closing count line is left out, so the output is empty and not
// a count of zero.
TEST_F(Syntax_Report, NoErrorsWriteNothing) {
    Parser* parser = parser_over(lex("var x = 1\n"));
    EXPECT_EQ(report(parser), "");
}

// ----- Layouts -----

// Each layout as the parser records it, with what the parse records after it.
TEST_F(Syntax_Report, BrokenScripts) {
    // `script` and `report` are std::string because some rows are joined at run time; `name` only
    // labels a failure.
    struct Broken_Script {
        std::string_view name;
        std::string script;
        std::string report;
    };
    // When the missing token and the unwanted one share a line, the missing text is drawn into the
    // row and pushes the rest to the right, and the yellow arm follows. For "jump 3",
    // "<identifier>" starts at column 10 and is 12 wide, so after one space the 3 lands at column
    // 23, where the arm starts. When they are on different lines, each gets its own row, with
    // "..." for the lines skipped between them. Several scripts give two errors, because parsing
    // goes on at the offending token; the second is then often an unexpected token at the same
    // position.
    const Broken_Script cases[] = {
        {"stray brace", "}\n",
         unexpected("1:1", "1", "}", "╰╯") + "\n {yellow}1{/} syntax error reported.\n"},
        {"asynchronous dialogue",
         "sorn intro {\n"
         "    Anna: \"Hi\" async\n"
         "}\n",
         "intro.sorn(2:16) {red}Error{/}: Expected '{yellow}{{/}', got the async keyword\n"
         ", A dialogue can't be asynchronous.\n"
         " {cyan}2 {gray}│ {/}    Anna: \"Hi\" {red}{{/} async\n"
         " {cyan}  {gray}│ {/}               {red}│{/} {yellow}╰─ This cannot come after a "
         "string without '{' before it{/}\n"
         " {cyan}  {gray}│ {/}               {red}╰─ Missing '{' here{/}\n"
         "\n"
         " {yellow}1{/} syntax error reported.\n"},
        {"list without comma", "var a = [1 2]\n",
         "intro.sorn(1:12) {red}Error{/}: Expected '{yellow}]{/}', got a number\n"
         " {cyan}1 {gray}│ {/}var a = [1 {red}]{/} 2]\n"
         " {cyan}  {gray}│ {/}           {red}│{/} {yellow}╰─ This cannot come after a "
         "number without ']' before it{/}\n"
         " {cyan}  {gray}│ {/}           {red}╰─ Missing ']' here{/}\n" +
             unexpected("1:12", "1", "var a = [1 2]", "╰─────┬─────╯") +
             "\n {yellow}2{/} syntax errors reported.\n"},
        {"jump without label",
         "sorn intro {\n"
         "    jump 3\n"
         "}\n",
         "intro.sorn(2:10) {red}Error{/}: Expected an identifier, got a number\n"
         " {cyan}2 {gray}│ {/}    jump {red}<identifier>{/} 3\n"
         " {cyan}  {gray}│ {/}         {red}│{/}            {yellow}╰─ This cannot come "
         "after the jump keyword without an identifier before it{/}\n"
         " {cyan}  {gray}│ {/}         {red}╰─ Missing an identifier here{/}\n" +
             unexpected("2:10", "2", "    jump 3", "╰────┬───╯") +
             "\n {yellow}2{/} syntax errors reported.\n"},
        {"option without then",
         "sorn intro {\n"
         "    Anna: \"Pick\" {\n"
         "        -> if ready \"Go\"\n"
         "    }\n"
         "}\n",
         "intro.sorn(3:21) {red}Error{/}: Expected the then keyword, got a string\n"
         " {cyan}3 {gray}│ {/}        -> if ready {red}then{/} \"Go\"\n"
         " {cyan}  {gray}│ {/}                    {red}│{/}    {yellow}╰─ This cannot come "
         "after an identifier without the then keyword before it{/}\n"
         " {cyan}  {gray}│ {/}                    {red}╰─ Missing the then keyword here{/}\n" +
             unexpected("3:21", "3", "        -> if ready \"Go\"",
                        "╰" + repeat("─", 11) + "┬" + repeat("─", 10) + "╯", 3) +
             "\n {yellow}2{/} syntax errors reported.\n"},
        {"option without then, text lines later",
         "sorn intro {\n"
         "    Anna: \"Pick\" {\n"
         "        -> if ready\n"
         "        // not yet\n"
         "\n"
         "        \"Go\"\n"
         "    }\n"
         "}\n",
         "intro.sorn(6:9) {red}Error{/}: Expected the then keyword, got a string\n"
         " {cyan}3 {gray}│ {/}        -> if ready {red}then\n"
         " {cyan}  {gray}│ {/}                    {red}╰─ Missing the then keyword here{/}\n"
         " {gray}  │ ...{/}\n"
         " {cyan}6 {gray}│ {/}        \"Go\"{/}\n"
         " {cyan}  {gray}│ {/}{yellow}╰─ This cannot come after an identifier without the then "
         "keyword before it{/}\n" +
             unexpected("6:9", "6", "        \"Go\"", "╰─────┬────╯") +
             "\n {yellow}2{/} syntax errors reported.\n"},
        {"empty join tag",
         "sorn intro {\n"
         "    join \"\"\n"
         "}\n",
         "intro.sorn(2:11) {red}Error{/}: Cannot join empty tags.\n"
         " {cyan}2 {gray}│ {/}    join \"\"\n"
         "\n {yellow}1{/} syntax error reported.\n"},
        {"cut script",
         "sorn intro {\n"
         "    Anna: \"Hi\"\n",
         "intro.sorn(2:11) {red}Error{/}: Unexpected end of script.\n"
         " {cyan}2 {gray}│ {/}    Anna: \"Hi\"\n"
         "\n {yellow}1{/} syntax error reported.\n"},
        {"call of a call", "x = f(1)(2)\n",
         "intro.sorn(1:9) {red}Error{/}: Only a name can be called.\n"
         " {cyan}1 {gray}│ {/}x = f(1)(2)\n" +
             unexpected("1:10", "1", "x = f(1)(2)", "╰────┬────╯") +
             "\n {yellow}2{/} syntax errors reported.\n"},
        // The three failures at a token that cannot stand there, each shown at that token.
        {"value that cannot start",
         "sorn intro {\n"
         "    Anna: \"Hi\" if a == )\n"
         "}\n",
         "intro.sorn(2:24) {red}Error{/}: Expected an expression.\n"
         " {cyan}2 {gray}│ {/}    Anna: \"Hi\" if a == )\n"
         "\n {yellow}1{/} syntax error reported.\n"},
        // The separator is consumed, so the ")" begins the next statement.
        {"arguments without comma",
         "sorn intro {\n"
         "    Anna: walk(1 2)\n"
         "}\n",
         "intro.sorn(2:18) {red}Error{/}: Expected ',' or ')' after an argument.\n"
         " {cyan}2 {gray}│ {/}    Anna: walk(1 2)\n"
         "intro.sorn(2:19) {red}Error{/}: Expected an expression.\n"
         " {cyan}2 {gray}│ {/}    Anna: walk(1 2)\n"
         "\n {yellow}2{/} syntax errors reported.\n"},
        {"compile-time name without text",
         "sorn intro {\n"
         "    Anna: $rainbow\n"
         "}\n",
         "intro.sorn(3:1) {red}Error{/}: Expected a string or a compile-time name.\n"
         " {cyan}3 {gray}│ {/}}\n"
         "\n {yellow}1{/} syntax error reported.\n"},
        {"long line ID",
         "sorn intro {\n"
         "    Anna: \"Hi\" #123456789\n"
         "}\n",
         "intro.sorn(2:17) {red}Error{/}: Line ID is longer than eight digits.\n"
         " {cyan}2 {gray}│ {/}    Anna: \"Hi\" #123456789\n"
         "\n {yellow}1{/} syntax error reported.\n"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run shows all the broken layouts, each
    // with its name.
    for (const Broken_Script& c : cases)
        EXPECT_EQ(report_of(c.script), c.report) << c.name;
}

// The condition of the thousandth nested "if" (on line 1001) would pass the nesting limit.
TEST_F(Syntax_Report, DeepNestingIsReportedAtItsLine) {
    std::string script = "sorn intro {\n" + repeat("if a then\n", 1001) + "exit\n}\n";
    EXPECT_EQ(report_of(script),
              "intro.sorn(1001:4) {red}Error{/}: Nesting is too deep.\n"
              " {cyan}1001 {gray}│ {/}if a then\n"
              "\n"
              " {yellow}1{/} syntax error reported.\n");
}

// Every error is shown: the lexer's limit on printed errors (0 here, as the tool passes it) is
// the lexical report's alone.
TEST_F(Syntax_Report, FiftyLongLineIDsAreAllReported) {
    // The "#" is at column 16 and the error points at column 17, the first of the nine digits. One
    // such error doesn't stop the parse, so each of the 50 lines adds its own.
    std::string script = "sorn intro {\n" + repeat("    Anna: \"Hi\" #123456789\n", 50) + "}\n";
    std::string expected;
    for (int line = 2; line <= 51; ++line) {
        std::string n = std::to_string(line);
        expected += "intro.sorn(" + n +
                    ":17) {red}Error{/}: Line ID is longer than eight digits.\n" + " {cyan}" + n +
                    " {gray}│ {/}    Anna: \"Hi\" #123456789\n";
    }
    EXPECT_EQ(report_of(script), expected + "\n {yellow}50{/} syntax errors reported.\n");
}

// The underline is exactly as wide as the row, with "┬" under its middle byte, and the label
// stands centred under it.
TEST_F(Syntax_Report, UnexpectedTokenUnderlinesTheWholeRow) {
    // Long enough for the label to be indented. "Invalid statement" is 17 wide, so 40 columns
    // leave 23, and half of that rounded down gives the 11 blanks expected below.
    std::string_view long_line = "Anna.greet(\"Good morning, dear friends\")";
    // The golden underline is built for this width: two corners, 19 and 18 dashes and the "┬" make
    // 40. If the literal changes, those counts and the indent must change too, so the test stops
    // here first.
    ASSERT_EQ(long_line.size(), 40u);
    std::string script = "}\nx}\nabc\nabcd\na b c\n" + std::string(long_line) + "\n";
    Lexer* lexer = lex(script);
    Parser* parser = parser_over(lexer);
    // One record for each row, from one byte to 40. The "┬" comes after width / 2 columns, which
    // puts it in the third column of "abcd". Rows of one or two bytes have no room for it and get
    // just the two corners, so the underline of "}" is one column wider than its row.
    for (int64_t line = 1; line <= 6; ++line)
        parser->errors.push_back(Parser_Error_Unexpected_Token{token_at(lexer, line, 1)});
    EXPECT_EQ(report(parser),
              unexpected("1:1", "1", "}", "╰╯") + unexpected("2:1", "2", "x}", "╰╯") +
                  unexpected("3:1", "3", "abc", "╰┬╯") + unexpected("4:1", "4", "abcd", "╰─┬╯") +
                  unexpected("5:1", "5", "a b c", "╰─┬─╯") +
                  unexpected("6:1", "6", long_line,
                             "╰" + repeat("─", 19) + "┬" + repeat("─", 18) + "╯", 11) +
                  "\n {yellow}6{/} syntax errors reported.\n");
}

// The missing token stands right after the last character of `current`, whatever its kind.
TEST_F(Syntax_Report, MissingTokenFollowsEveryKindOfToken) {
    // `row` is the expected source row after its gutter: the text up to the end of `current`, a
    // space, the missing comma in red, then the rest of the line as it stands in the script. The
    // space before the comma is added by the report and the one after it is the script's own, so
    // "a/=x" has no space before the x.
    struct Case {
        std::string_view script;
        std::string_view row;
    };
    const Case cases[] = {
        {"abc x\n", "abc {red},{/} x"},
        {"sorn x\n", "sorn {red},{/} x"},
        {"#1aZ x\n", "#1aZ {red},{/} x"},
        {"# x\n", "# {red},{/} x"},
        {"\"Hi\" x\n", "\"Hi\" {red},{/} x"},
        {"\"\" x\n", "\"\" {red},{/} x"},
        {"\"Caf\xC3\xA9\" x\n", "\"Caf\xC3\x83\xC2\xA9\" {red},{/} x"},
        {"$rainbow x\n", "$rainbow {red},{/} x"},
        {"$true x\n", "$true {red},{/} x"},
        {"1.25 x\n", "1.25 {red},{/} x"},
        {"false x\n", "false {red},{/} x"},
        {"( x\n", "( {red},{/} x"},
        {">= x\n", ">= {red},{/} x"},
        {"-> x\n", "-> {red},{/} x"},
        {"a/=x\n", "a/= {red},{/}x"},
        // A literal that runs over a newline ends its row there.
        {"\"Hi\nthere\" x\n", "\"Hi {red},{/}"},
    };
    // A failed ASSERT in this loop ends the whole test, while a row that isn't found only marks
    // its own script.
    for (const Case& c : cases) {
        Lexer* lexer = lex(c.script);
        Parser* parser = parser_over(lexer);
        auto& tokens = lexer->tokens;
        // Guards the index below: the size is unsigned, so subtracting 2 from a smaller one would
        // wrap around to a huge number.
        ASSERT_GE(tokens.size(), 2u) << c.script;
        // The last token is the x that was not expected, and the one before it is the token under
        // test. A script added here must keep that shape, with the token under test second to
        // last.
        Token current = tokens[tokens.size() - 2];
        parser->errors.push_back(
            Parser_Error_Non_Expected_Token{Token_Kind::Comma, tokens.back(), current, {}});
        // Only this row is searched for, since the wording around it changes with the kind of
        // token. The closing newline is part of the search, so extra text at the end of the row
        // would fail.
        std::string expected_row = " {cyan}1 {gray}│ {/}" + std::string(c.row) + "\n";
        EXPECT_NE(report(parser).find(expected_row), std::string::npos) << c.script;
    }
}

// ----- The page: context lines, gutter width, path, source bytes -----

std::string numbered_lines(int count) {
    std::string script;
    for (int n = 1; n <= count; ++n)
        script += "x" + std::to_string(n) + " = " + std::to_string(n) + "\n";
    return script;
}

// The block of line 8 shows line 10, and so all of its gutters have room for two digits; a
// two-line error shows the context before `current` and after `got`.
TEST_F(Syntax_Report, TwoContextLinesWidenTheGutterBeforeLineTen) {
    std::string script = numbered_lines(12);
    Lexer* lexer = lex(script, 2);
    Parser* parser = parser_over(lexer);
    parser->errors.push_back(Parser_Error_Custom{token_at(lexer, 1, 1), "Nesting is too deep."});
    parser->errors.push_back(Parser_Error_Unexpected_Token{token_at(lexer, 8, 1)});
    parser->errors.push_back(Parser_Error_Non_Expected_Token{
        Token_Kind::Curly_Left, token_at(lexer, 9, 1), token_at(lexer, 8, 6), {}});
    EXPECT_EQ(report(parser),
              "intro.sorn(1:1) {red}Error{/}: Nesting is too deep.\n"
              " {cyan}1 {gray}│ {/}x1 = 1\n"
              " {cyan}2 {gray}│ x2 = 2{/}\n"
              " {cyan}3 {gray}│ x3 = 3{/}\n"
              "intro.sorn(8:1) {red}Error{/}: Unexpected token\n"
              " {cyan} 6 {gray}│ x6 = 6{/}\n"
              " {cyan} 7 {gray}│ x7 = 7{/}\n"
              " {cyan} 8 {gray}│ {/}x8 = 8\n"
              "    {gray}│ {red}╰──┬─╯\n"
              "    {gray}│ {red}Invalid statement{/}\n"
              " {cyan} 9 {gray}│ x9 = 9{/}\n"
              " {cyan}10 {gray}│ x10 = 10{/}\n"
              "intro.sorn(9:1) {red}Error{/}: Expected '{yellow}{{/}', got an identifier\n"
              " {cyan} 6 {gray}│ x6 = 6{/}\n"
              " {cyan} 7 {gray}│ x7 = 7{/}\n"
              " {cyan} 8 {gray}│ {/}x8 = 8 {red}{\n"
              " {cyan}   {gray}│ {/}       {red}╰─ Missing '{' here{/}\n"
              " {cyan} 9 {gray}│ {/}x9 = 9{/}\n"
              " {cyan}   {gray}│ {/}{yellow}╰─ This cannot come after a number without '{' before "
              "it{/}\n"
              " {cyan}10 {gray}│ x10 = 10{/}\n"
              " {cyan}11 {gray}│ x11 = 11{/}\n"
              "\n"
              " {yellow}3{/} syntax errors reported.\n");
}

// Line 9 gets a gutter for one digit, line 10 for two; a two-line error takes the width of
// `got`'s line for both of its rows.
TEST_F(Syntax_Report, WithoutContextTheGutterFollowsTheErrorLine) {
    std::string script = numbered_lines(12);
    Lexer* lexer = lex(script, 0);
    Parser* parser = parser_over(lexer);
    parser->errors.push_back(Parser_Error_Custom{token_at(lexer, 9, 1), "Cannot join empty tags."});
    parser->errors.push_back(
        Parser_Error_Custom{token_at(lexer, 10, 1), "Cannot join empty tags."});
    parser->errors.push_back(Parser_Error_Non_Expected_Token{
        Token_Kind::Curly_Left, token_at(lexer, 10, 1), token_at(lexer, 9, 6), {}});
    parser->errors.push_back(Parser_Error_Non_Expected_Token{
        Token_Kind::Curly_Left, token_at(lexer, 12, 1), token_at(lexer, 9, 6), {}});
    std::string missing_row = " {cyan}   {gray}│ {/}       {red}╰─ Missing '{' here{/}\n";
    std::string cannot_row =
        " {cyan}   {gray}│ {/}{yellow}╰─ This cannot come after a number without '{' before "
        "it{/}\n";
    EXPECT_EQ(report(parser),
              "intro.sorn(9:1) {red}Error{/}: Cannot join empty tags.\n"
              " {cyan}9 {gray}│ {/}x9 = 9\n"
              "intro.sorn(10:1) {red}Error{/}: Cannot join empty tags.\n"
              " {cyan}10 {gray}│ {/}x10 = 10\n"
              "intro.sorn(10:1) {red}Error{/}: Expected '{yellow}{{/}', got an identifier\n"
              " {cyan} 9 {gray}│ {/}x9 = 9 {red}{\n" +
                  missing_row + " {cyan}10 {gray}│ {/}x10 = 10{/}\n" + cannot_row +
                  "intro.sorn(12:1) {red}Error{/}: Expected '{yellow}{{/}', got an identifier\n"
                  " {cyan} 9 {gray}│ {/}x9 = 9 {red}{\n" +
                  missing_row + " {gray}   │ ...{/}\n" + " {cyan}12 {gray}│ {/}x12 = 12{/}\n" +
                  cannot_row +
                  "\n"
                  " {yellow}4{/} syntax errors reported.\n");
}

// A null path drops the file name from the header but keeps the parentheses around the position.
TEST_F(Syntax_Report, EmptyPathLeavesOnlyThePosition) {
    Lexer* lexer = lex("}\n", 0, nullptr);
    Parser* parser = parser_over(lexer);
    parser->errors.push_back(Parser_Error_Unexpected_Token{token_at(lexer, 1, 1)});
    EXPECT_EQ(report(parser),
              "(1:1) {red}Error{/}: Unexpected token\n"
              " {cyan}1 {gray}│ {/}}\n"
              "   {gray}│ {red}╰╯\n"
              "   {gray}│ {red}Invalid statement{/}\n"
              "\n"
              " {yellow}1{/} syntax error reported.\n");
}

// Each byte of a row is one Latin-1 character: "é" (C3 A9) shows as "Ã©" and takes two columns
// of the underline.
TEST_F(Syntax_Report, RowBytesAreLatin1) {
    // Byte C3 is written as the character U+00C3, which is C3 83 in UTF-8, and A9 becomes C2 A9.
    // The row has seven source bytes with its quotes, so the underline is seven columns wide,
    // though more bytes than that are printed. The context line is converted in the same way.
    EXPECT_EQ(report_of("\"Caf\xC3\xA9\"\n\"Ol\xC3\xA9\"\n", 1),
              "intro.sorn(1:1) {red}Error{/}: Unexpected token\n"
              " {cyan}1 {gray}│ {/}\"Caf\xC3\x83\xC2\xA9\"\n"
              "   {gray}│ {red}╰──┬──╯\n"
              "   {gray}│ {red}Invalid statement{/}\n"
              " {cyan}2 {gray}│ \"Ol\xC3\x83\xC2\xA9\"{/}\n"
              "\n"
              " {yellow}1{/} syntax error reported.\n");
}

// Records that no parse makes (positions outside the text) still give an orderly page.
TEST_F(Syntax_Report, PositionsOutsideTheTextShowEmptyRows) {
    Lexer* lexer = lex("x = 1\n", 3);
    Parser* parser = parser_over(lexer);
    parser->errors.push_back(Parser_Error_Custom{Token{}, "Unexpected end of script."});
    Token beyond = token_at(lexer, 1, 1);
    beyond.line = 7;
    parser->errors.push_back(Parser_Error_Unexpected_Token{beyond});
    // Here `current` is the default token, so the missing "=" is drawn on an empty row 0 and the
    // message calls the token before it 'Invalid'. Rows 0 and 7 are far apart, which brings in the
    // "..." row.
    parser->errors.push_back(
        Parser_Error_Non_Expected_Token{Token_Kind::Equal, beyond, Token{}, {}});
    EXPECT_EQ(report(parser),
              "intro.sorn(0:0) {red}Error{/}: Unexpected end of script.\n"
              " {cyan}0 {gray}│ {/}\n"
              " {cyan}1 {gray}│ x = 1{/}\n"
              "intro.sorn(7:1) {red}Error{/}: Unexpected token\n"
              " {cyan}4 {gray}│ {/}\n"
              " {cyan}5 {gray}│ {/}\n"
              " {cyan}6 {gray}│ {/}\n"
              " {cyan}7 {gray}│ {/}\n"
              "   {gray}│ {red}╰╯\n"
              "   {gray}│ {red}Invalid statement{/}\n"
              "intro.sorn(7:1) {red}Error{/}: Expected '{yellow}={/}', got an identifier\n"
              " {cyan}0 {gray}│ {/} {red}=\n"
              " {cyan}  {gray}│ {/} {red}╰─ Missing '=' here{/}\n"
              " {gray}  │ ...{/}\n"
              " {cyan}7 {gray}│ {/}{/}\n"
              " {cyan}  {gray}│ {/}{yellow}╰─ This cannot come after 'Invalid' without '=' "
              "before it{/}\n"
              "\n"
              " {yellow}3{/} syntax errors reported.\n");
}

}  // namespace
}  // namespace quillow
