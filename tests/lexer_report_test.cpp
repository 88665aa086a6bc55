#include <gtest/gtest.h>

#include <string>

#include "quillow/lexer/lexer.hpp"
#include "quillow/lexer/report.hpp"
#include "quillow/quillow.hpp"

namespace quillow {
namespace {

// Each colour escape as a readable tag, so that a golden report reads as text.
std::string tagged(std::string text) {
    const std::pair<std::string_view, std::string_view> tags[] = {
        {"\x1b[0m", "{/}"},       {"\x1b[90m", "{gray}"}, {"\x1b[91m", "{red}"},
        {"\x1b[93m", "{yellow}"}, {"\x1b[96m", "{cyan}"},
    };
    for (auto [escape, tag] : tags)
        for (auto at = text.find(escape); at != std::string::npos; at = text.find(escape, at))
            text.replace(at, escape.size(), tag);
    return text;
}

std::string lines(int from, int to) {
    std::string text;
    for (int n = from; n <= to; ++n)
        text += "l" + std::to_string(n) + "\n";
    return text;
}

class LexerReportTest : public testing::Test {
protected:
    static void SetUpTestSuite() { initialize_environment(); }

    // The report of `text`, lexed with the given context amount and limit, escapes as tags.
    std::string report(std::string_view text, int64_t context, int64_t limit = -1,
                       const char* filepath = nullptr) {
        Lexer* lexer = lexer_create(text, {filepath, false, context, limit}, &memory).first;
        flush_output();
        testing::internal::CaptureStdout();
        lexer_report_errors(lexer);
        return tagged(testing::internal::GetCapturedStdout());
    }

    std::pmr::monotonic_buffer_resource memory;
};

TEST_F(LexerReportTest, NoErrorsWriteNothing) {
    EXPECT_EQ(report("a = 1\n", 2), "");
}

TEST_F(LexerReportTest, LimitZeroShowsOnlyTheSummary) {
    EXPECT_EQ(report("; ; ;\n", 2, 0), "\n {yellow}3{/} lex errors reported.\n");
}

TEST_F(LexerReportTest, LimitCutsTheErrorsShownNotTheCount) {
    auto headers = [](const std::string& text) {
        int count = 0;
        for (auto at = text.find("Error{/}"); at != std::string::npos;
             at = text.find("Error{/}", at + 1))
            ++count;
        return count;
    };
    std::string text = ";\n;\n;\n;\n;\n";
    std::string two = report(text, 0, 2);
    EXPECT_EQ(headers(two), 2);
    EXPECT_TRUE(two.ends_with("\n {yellow}5{/} lex errors reported.\n"));
    EXPECT_NE(two.find("(2:1)"), std::string::npos);
    EXPECT_EQ(two.find("(3:1)"), std::string::npos);
    EXPECT_EQ(headers(report(text, 0, -1)), 5);
}

// The malformed number 1.2.3 at column 5 of line 12 with one context line in a 20-line script:
// line 13 sets the width, so all bars stand after four characters.
TEST_F(LexerReportTest, InvalidNumberFormat) {
    std::string text = lines(1, 11) + "x = 1.2.3\n" + lines(13, 20);
    EXPECT_EQ(report(text, 1, -1, "quest.sorn"),
              "quest.sorn(12:5) {red}Error{/}: Invalid number format '{yellow}1.2.3{/}'\n"
              " {cyan}11 {gray}│ l11{/}\n"
              " {cyan}12 {gray}│ {/}x = {red}1.2.3{/}\n"
              "   {gray} │     {cyan}^~~~^{/}\n"
              " {cyan}13 {gray}│ l13{/}\n"
              "\n"
              " {yellow}1{/} lex errors reported.\n");
}

TEST_F(LexerReportTest, InvalidCharacter) {
    EXPECT_EQ(report("a ; b\n", 0),
              "(1:3) {red}Error{/}: Invalid character '{yellow};{/}'\n"
              " {cyan}1 {gray}│ {/}a{/} {/}{red};{/} {/}b{/}\n"
              "  {gray} │   {cyan}↑{/}\n"
              "\n"
              " {yellow}1{/} lex errors reported.\n");
}

// Ten lines, an error on line 9 and one context line: line 10 takes the gutter to two digits.
TEST_F(LexerReportTest, GutterWidthAcrossADigitBoundary) {
    std::string text = lines(1, 8) + "@\n" + "l10\n";
    EXPECT_EQ(report(text, 1),
              "(9:1) {red}Error{/}: Invalid character '{yellow}@{/}'\n"
              " {cyan} 8 {gray}│ l8{/}\n"
              " {cyan} 9 {gray}│ {/}{red}@{/}\n"
              "   {gray} │ {cyan}↑{/}\n"
              " {cyan}10 {gray}│ l10{/}\n"
              "\n"
              " {yellow}1{/} lex errors reported.\n");
    // Without context the width follows the error line alone.
    EXPECT_EQ(report(text, 0),
              "(9:1) {red}Error{/}: Invalid character '{yellow}@{/}'\n"
              " {cyan}9 {gray}│ {/}{red}@{/}\n"
              "  {gray} │ {cyan}↑{/}\n"
              "\n"
              " {yellow}1{/} lex errors reported.\n");
}

// On line 1 no line before it exists; the two after it are shown. Errors follow each other
// directly.
TEST_F(LexerReportTest, ContextAtTheTopAndTwoErrors) {
    EXPECT_EQ(report("1..2 ~\nb\nc\nd\n", 2),
              "(1:1) {red}Error{/}: Invalid number format '{yellow}1..2{/}'\n"
              " {cyan}1 {gray}│ {/}{red}1..2{/} ~\n"
              "  {gray} │ {cyan}^~~^{/}\n"
              " {cyan}2 {gray}│ b{/}\n"
              " {cyan}3 {gray}│ c{/}\n"
              "(1:6) {red}Error{/}: Invalid character '{yellow}~{/}'\n"
              " {cyan}1 {gray}│ {/}1{/}.{/}.{/}2{/} {/}{red}~{/}\n"
              "  {gray} │      {cyan}↑{/}\n"
              " {cyan}2 {gray}│ b{/}\n"
              " {cyan}3 {gray}│ c{/}\n"
              "\n"
              " {yellow}2{/} lex errors reported.\n");
}

// Bytes are read as Latin-1: the letter é (C3 A9) outside a literal is two errors, each quoted
// as the UTF-8 form of its byte, and the context line doubles each of its bytes.
TEST_F(LexerReportTest, SourceBytesAreLatin1) {
    EXPECT_EQ(report("\"\xc3\xa9\"\n\xc3\xa9\n", 1, 1),
              "(2:1) {red}Error{/}: Invalid character '{yellow}\xc3\x83{/}'\n"
              " {cyan}1 {gray}│ \"\xc3\x83\xc2\xa9\"{/}\n"
              " {cyan}2 {gray}│ {/}{red}\xc3\x83{/}\xc2\xa9{/}\n"
              "  {gray} │ {cyan}↑{/}\n"
              "\n"
              " {yellow}2{/} lex errors reported.\n");
}

TEST_F(LexerReportTest, InvalidTagIsOnePlainLine) {
    EXPECT_EQ(report("a\nb\nsay  $ hi\nc\n", 2),
              "invalid tag [7, 3]\n"
              "\n"
              " {yellow}1{/} lex errors reported.\n");
}

// Line 1 goes on after a two-line literal: its text ends at the literal's newline, so nothing is
// highlighted, and the marker still stands column - 1 blanks after the bar. The last line has no
// final newline and ends at the end of the text.
TEST_F(LexerReportTest, LinesThatEndBeforeTheErrorOrAtTheEndOfTheText) {
    EXPECT_EQ(report("\"a\nb\" 1.2.3\ny ;", 1),
              "(1:7) {red}Error{/}: Invalid number format '{yellow}1.2.3{/}'\n"
              " {cyan}1 {gray}│ {/}\"a\n"
              "  {gray} │       {cyan}^~~~^{/}\n"
              " {cyan}2 {gray}│ y ;{/}\n"
              "(2:3) {red}Error{/}: Invalid character '{yellow};{/}'\n"
              " {cyan}1 {gray}│ \"a{/}\n"
              " {cyan}2 {gray}│ {/}y{/} {/}{red};{/}\n"
              "  {gray} │   {cyan}↑{/}\n"
              "\n"
              " {yellow}2{/} lex errors reported.\n");
}

TEST_F(LexerReportTest, ReportingTwiceWritesTheSameText) {
    std::string text = "x = 1.2.3 ;\n";
    EXPECT_EQ(report(text, 1), report(text, 1));
}

// The pieces that the syntax report shares.
TEST(ReportPage, SharedPieces) {
    EXPECT_EQ(ansi_color(Ansi_Color::Reset), "\x1b[0m");
    EXPECT_EQ(ansi_color(Ansi_Color::Gray), "\x1b[90m");
    EXPECT_EQ(ansi_color(Ansi_Color::Red), "\x1b[91m");
    EXPECT_EQ(ansi_color(Ansi_Color::Yellow), "\x1b[93m");
    EXPECT_EQ(ansi_color(Ansi_Color::Cyan), "\x1b[96m");

    EXPECT_EQ(digits(0), 1);
    EXPECT_EQ(digits(9), 1);
    EXPECT_EQ(digits(10), 2);
    EXPECT_EQ(digits(99), 2);
    EXPECT_EQ(digits(100), 3);
    EXPECT_EQ(gutter_width(9, 1, 10), 5);
    EXPECT_EQ(gutter_width(9, 5, 10), 5);  // cut to the last line
    EXPECT_EQ(gutter_width(9, 0, 10), 4);
    EXPECT_EQ(gutter_width(9, -3, 10), 4);
    EXPECT_EQ(gutter_width(9, INT64_MAX, 10), 5);

    initialize_environment();
    std::pmr::monotonic_buffer_resource memory;
    std::string text("ab\0c\nd", 6);
    Lexer* lexer = lexer_create(text, {}, &memory).first;
    EXPECT_EQ(line_text(lexer, text, 1), std::string_view("ab\0c", 4));
    EXPECT_EQ(line_text(lexer, text, 1, Row_End::Newline_Or_Nul), "ab");
    EXPECT_EQ(line_text(lexer, text, 2), "d");
    EXPECT_EQ(line_text(lexer, text, 3), "");

    flush_output();
    testing::internal::CaptureStdout();
    error_prefix("", {4, 2});
    print_gutter(7, 5);
    print_source_text("a\xff");
    // Context amounts beyond the text stop at its ends.
    print_before(lexer, text, {1, 2}, 4, INT64_MAX);
    print_after(lexer, text, {1, 1}, 4, INT64_MAX);
    flush_output();
    std::string expected = "(2:4) {red}Error{/}:  {cyan} 7 {gray}│ a\xc3\xbf {cyan}1 {gray}│ ab";
    expected += '\0';
    expected += "c{/}\n {cyan}2 {gray}│ d{/}\n";
    EXPECT_EQ(tagged(testing::internal::GetCapturedStdout()), expected);
}

}  // namespace
}  // namespace quillow
