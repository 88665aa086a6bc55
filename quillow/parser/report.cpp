// The syntax-error report: every recorded parser error as a header, its source rows with
// box-drawing markers that point into them, and the count.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "quillow/lexer/report.hpp"
#include "quillow/parser/parser.hpp"
#include "quillow/quillow.hpp"

namespace quillow {

namespace {

// What every layout reads of the lexer behind the parser.
struct Report_Page {
    const Lexer* lexer;
    std::string_view code;
    std::string_view filepath;
    int64_t amount;  // context lines before and after each error line
};

void write_color(Ansi_Color color) {
    write_out(ansi_color(color));
}

// "path(3:7) \x1b[91mError\x1b[0m: message\n"
void full_error_message(std::string_view filepath, const Token& token, std::string_view message) {
    error_prefix(filepath, token);
    write_out(message);
    write_out('\n');
}

// How a message names a kind: "'{'" (the text yellow when `colored`), "the if keyword",
// "an identifier".
std::string enclose_error(Token_Kind kind, bool colored) {
    std::string_view name = global.token_kind_names[static_cast<std::size_t>(kind)];
    std::string text;
    if (kind <= Token_Kind::Equal_Equal) {
        text += '\'';
        if (colored) text += ansi_color(Ansi_Color::Yellow);
        text += name;
        if (colored) text += ansi_color(Ansi_Color::Reset);
        text += '\'';
    } else if (kind >= Token_Kind::Keyword_If) {
        text += "the ";
        text += name;
        text += " keyword";
    } else {
        text += name;
    }
    return text;
}

// The text that stands in the source row for a missing token. Writes the blank and the red
// escape that come before it.
std::string_view get_expectation_string(Token_Kind kind) {
    write_out(' ');
    write_color(Ansi_Color::Red);
    if (kind == Token_Kind::Identifier) return "<identifier>";
    return global.token_kind_names[static_cast<std::size_t>(kind)];
}

// The gutter width W of the block whose error line is `line`. (The width of the line's own
// number, digits + 3, is read by no layout.)
int64_t get_line_info(const Report_Page& page, int64_t line) {
    auto line_count = static_cast<int64_t>(page.lexer->source_code.line_starts.size());
    return gutter_width(line, page.amount, line_count);
}

// The row text of line n: its bytes up to a newline or a NUL byte; empty for a line that the
// text lacks.
std::string_view row_text(const Report_Page& page, int64_t n) {
    return line_text(page.lexer, page.code, n, Row_End::Newline_Or_Nul);
}

// Writes the row text of line n and returns its length in bytes.
int64_t print_line(const Report_Page& page, int64_t n) {
    std::string_view row = row_text(page, n);
    print_source_text(row);
    return static_cast<int64_t>(row.size());
}

// The prefixes below are drawn for W = 4.

// "   \x1b[90m│ \x1b[91m": the underline and the label rows after it stay red.
void print_plain_marker_prefix(int64_t width) {
    write_out(' ');
    write_out_blanks(width - 3);
    write_out(' ');
    write_color(Ansi_Color::Gray);
    write_out("│ ");
    write_color(Ansi_Color::Red);
}

// " \x1b[96m  \x1b[90m│ \x1b[0m": the prefix of the marker rows that point at tokens.
void print_cyan_marker_prefix(int64_t width) {
    write_out(' ');
    write_color(Ansi_Color::Cyan);
    write_out_blanks(width - 3);
    write_out(' ');
    write_color(Ansi_Color::Gray);
    write_out("│ ");
    write_color(Ansi_Color::Reset);
}

// " \x1b[90m  │ ...\x1b[0m": stands for the lines between the two rows of a two-line error.
void print_gap_row(int64_t width) {
    write_out(' ');
    write_color(Ansi_Color::Gray);
    write_out_blanks(width - 3);
    write_out(" │ ...");
    write_color(Ansi_Color::Reset);
    write_out('\n');
}

// "\x1b[93m╰─ This cannot come after a string without '{' before it\x1b[0m\n"
void print_cannot_marker(std::string_view cannot, std::string_view missing) {
    write_color(Ansi_Color::Yellow);
    write_out("╰─ This cannot come after ");
    write_out(cannot);
    write_out(" without ");
    write_out(missing);
    write_out(" before it");
    write_color(Ansi_Color::Reset);
    write_out('\n');
}

// "\x1b[91m╰─ Missing '{' here\x1b[0m\n"
void print_missing_marker(std::string_view missing) {
    write_color(Ansi_Color::Red);
    write_out("╰─ Missing ");
    write_out(missing);
    write_out(" here");
    write_color(Ansi_Color::Reset);
    write_out('\n');
}

void print_error(const Report_Page&, const std::monostate&) {}

// intro.sorn(6:9) Error: Unexpected token
//  6 │         "Go"
//    │ ╰─────┬────╯
//    │ Invalid statement
// The underline spans the whole row, "┬" under its middle byte; the label is centred under it.
void print_error(const Report_Page& page, const Parser_Error_Unexpected_Token& error) {
    const Token& token = error.token;
    int64_t width = get_line_info(page, token.line);
    full_error_message(page.filepath, token, "Unexpected token");
    print_before(page.lexer, page.code, token, width, page.amount);

    print_numbered_row(token.line, width);
    int64_t length = print_line(page, token.line);
    write_out('\n');

    print_plain_marker_prefix(width);
    write_out("╰");
    for (int64_t k = 1; k <= length - 2; ++k)
        write_out(k == length / 2 ? "┬" : "─");
    write_out("╯");
    write_out('\n');

    print_plain_marker_prefix(width);
    write_out_blanks((length - 17) / 2);
    write_out("Invalid statement");
    write_color(Ansi_Color::Reset);
    write_out('\n');

    print_after(page.lexer, page.code, token, width, page.amount);
}

// Both tokens on one line; the missing token is shown in place, one blank after `current`:
//  2 │     Anna: "Hi" { async
//    │                │ ╰─ This cannot come after a string without '{' before it
//    │                ╰─ Missing '{' here
void print_same_line(const Report_Page& page, const Parser_Error_Non_Expected_Token& error,
                     int64_t width, std::string_view cannot, std::string_view missing) {
    const Token& got = error.got;
    print_before(page.lexer, page.code, got, width, page.amount);

    // D: the offset in the row just past the last character of `current`.
    std::string_view row = row_text(page, got.line);
    auto length = static_cast<int64_t>(row.size());
    int64_t split = 0;
    if (length > 0) {
        int64_t start = row.data() - page.code.data();
        int64_t end = token_end_offset(page.lexer->source_code, error.current);
        split = std::clamp<int64_t>(end - start, 0, length);
    }

    print_numbered_row(got.line, width);
    print_source_text(row.substr(0, static_cast<std::size_t>(split)));
    std::string_view expectation = get_expectation_string(error.expected);
    write_out(expectation);
    write_color(Ansi_Color::Reset);
    print_source_text(row.substr(static_cast<std::size_t>(split)));
    write_out('\n');

    print_cyan_marker_prefix(width);
    write_out_blanks(split + 1);
    write_color(Ansi_Color::Red);
    write_out("│");
    write_color(Ansi_Color::Reset);
    write_out_blanks(got.column + static_cast<int64_t>(expectation.size()) - split - 2);
    print_cannot_marker(cannot, missing);

    print_cyan_marker_prefix(width);
    write_out_blanks(split + 1);
    print_missing_marker(missing);

    print_after(page.lexer, page.code, got, width, page.amount);
}

// `got` on a later line than `current`; the missing token ends the row of `current`, and the
// lines between the two rows stand as "...":
//  3 │         -> if ready then
//    │                     ╰─ Missing the then keyword here
//    │ ...
//  6 │         "Go"
//    │ ╰─ This cannot come after an identifier without the then keyword before it
void print_two_lines(const Report_Page& page, const Parser_Error_Non_Expected_Token& error,
                     int64_t width, std::string_view cannot, std::string_view missing) {
    const Token& current = error.current;
    const Token& got = error.got;
    print_before(page.lexer, page.code, current, width, page.amount);

    print_numbered_row(current.line, width);
    int64_t length = print_line(page, current.line);
    write_out(get_expectation_string(error.expected));
    write_out('\n');

    print_cyan_marker_prefix(width);
    write_out_blanks(length + 1);
    print_missing_marker(missing);

    if (got.line - current.line >= 2) print_gap_row(width);

    print_numbered_row(got.line, width);
    print_line(page, got.line);
    write_color(Ansi_Color::Reset);
    write_out('\n');

    print_cyan_marker_prefix(width);
    print_cannot_marker(cannot, missing);

    print_after(page.lexer, page.code, got, width, page.amount);
}

// intro.sorn(2:16) Error: Expected '{', got the async keyword
// , A dialogue can't be asynchronous.
// then the rows of the same-line or the two-line layout.
void print_error(const Report_Page& page, const Parser_Error_Non_Expected_Token& error) {
    std::string header = "Expected ";
    header += enclose_error(error.expected, true);
    header += ", got ";
    header += enclose_error(error.got.kind, true);
    full_error_message(page.filepath, error.got, header);
    if (!error.message.empty()) {
        write_out(", ");
        write_out(error.message);
        write_out('\n');
    }

    int64_t width = get_line_info(page, error.got.line);
    std::string missing = enclose_error(error.expected, false);
    std::string cannot = enclose_error(error.current.kind, false);
    if (error.current.line == error.got.line)
        print_same_line(page, error, width, cannot, missing);
    else
        print_two_lines(page, error, width, cannot, missing);
}

// intro.sorn(2:11) Error: Cannot join empty tags.
//  2 │     join ""
void print_error(const Report_Page& page, const Parser_Error_Custom& error) {
    const Token& token = error.token;
    int64_t width = get_line_info(page, token.line);
    full_error_message(page.filepath, token, error.message);
    print_before(page.lexer, page.code, token, width, page.amount);
    print_numbered_row(token.line, width);
    print_line(page, token.line);
    write_out('\n');
    print_after(page.lexer, page.code, token, width, page.amount);
}

}  // namespace

// Every error by its layout, then a blank line and the count:
//
//  2 syntax errors reported.
void parser_report_errors(const Parser* parser) {
    const Lexer* lexer = parser->lexer;
    Report_Page page{lexer, lexer->source_code.code, lexer->source_code.filepath,
                     lexer->options.error_context_amount};
    for (const Parser_Error& error : parser->errors)
        std::visit([&](const auto& variant) { print_error(page, variant); }, error);

    if (!parser->errors.empty()) {
        auto count = static_cast<int64_t>(parser->errors.size());
        write_out('\n');
        write_out(' ');
        write_color(Ansi_Color::Yellow);
        write_out_int(count);
        write_color(Ansi_Color::Reset);
        write_out(count == 1 ? " syntax error reported.\n" : " syntax errors reported.\n");
    }
    flush_output();
}

}  // namespace quillow
