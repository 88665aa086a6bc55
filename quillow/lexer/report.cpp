#include "quillow/lexer/report.hpp"

#include <algorithm>

#include "quillow/quillow.hpp"

namespace quillow {

namespace {

int64_t line_count(const Lexer* lexer) {
    return static_cast<int64_t>(lexer->source_code.line_starts.size());
}

// The part [from, to) of `text`, cut to its bounds.
std::string_view slice(std::string_view text, int64_t from, int64_t to) {
    auto size = static_cast<int64_t>(text.size());
    from = std::clamp<int64_t>(from, 0, size);
    to = std::clamp<int64_t>(to, from, size);
    return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

void write_color(Ansi_Color color) {
    write_out(ansi_color(color));
}

//  12 │ text of line 12{/}
void print_context_line(const Lexer* lexer, std::string_view code, int64_t n, int64_t width) {
    print_gutter(n, width);
    print_source_text(line_text(lexer, code, n));
    write_color(Ansi_Color::Reset);
    write_out('\n');
}

// The start of a marker line, up to where column 1 of the source row stands:
// " " + (W - 3) blanks + "{gray} │ ".
void print_marker_gutter(int64_t width) {
    write_out(' ');
    write_out_blanks(width - 3);
    write_color(Ansi_Color::Gray);
    write_out(" │ ");
}

// path(12:5) Error: <message> '{yellow}<offending>{/}', the context lines before the error's
// line, and that line's gutter: everything before its row text. Returns the block's gutter width.
int64_t print_error_head(const Lexer* lexer, Position position, std::string_view message,
                         std::string_view offending) {
    const auto& source = lexer->source_code;
    int64_t amount = lexer->options.error_context_amount;
    int64_t width = gutter_width(position.line, amount, line_count(lexer));
    error_prefix(source.filepath, position);
    write_out(message);
    write_out(" '");
    write_color(Ansi_Color::Yellow);
    print_source_text(offending);
    write_color(Ansi_Color::Reset);
    write_out("'\n");
    print_before(lexer, source.code, position, width, amount);
    print_numbered_row(position.line, width);
    return width;
}

// path(12:5) Error: Invalid number format '{yellow}1.2.3{/}'
//  12 │ {/}x = {red}1.2.3{/}
//     │     {cyan}^~~~^{/}
void print_lexer_error(const Lexer* lexer, const Lexer_Error_Invalid_Number_Format& error) {
    const auto& source = lexer->source_code;
    int64_t amount = lexer->options.error_context_amount;
    int64_t width = print_error_head(lexer, error, "Invalid number format", error.number);
    // The number's bytes stand between red and reset; a line that ends before them (it goes on
    // after a multi-line literal or comment) shows no highlight.
    std::string_view text = line_text(lexer, source.code, error.line);
    auto size = static_cast<int64_t>(text.size());
    int64_t first = error.column - 1;
    int64_t last = first + error.token_len - 1;
    print_source_text(slice(text, 0, first));
    if (first >= 0 && first < size) write_color(Ansi_Color::Red);
    print_source_text(slice(text, first, last + 1));
    if (last >= 0 && last < size) write_color(Ansi_Color::Reset);
    print_source_text(slice(text, last + 1, size));
    write_out('\n');

    print_marker_gutter(width);
    write_out_blanks(error.column - 1);
    write_color(Ansi_Color::Cyan);
    write_out('^');
    for (int64_t i = 0; i < error.token_len - 2; ++i)
        write_out('~');
    write_out('^');
    write_color(Ansi_Color::Reset);
    write_out('\n');
    print_after(lexer, source.code, error, width, amount);
}

// path(3:3) Error: Invalid character '{yellow};{/}'
//  3 │ {/}a{/} {/}{red};{/}
//    │   {cyan}↑{/}
void print_lexer_error(const Lexer* lexer, const Lexer_Error_Unknown_Character& error) {
    const auto& source = lexer->source_code;
    int64_t amount = lexer->options.error_context_amount;
    auto byte = static_cast<char>(error.char_);
    int64_t width = print_error_head(lexer, error, "Invalid character", std::string_view(&byte, 1));
    std::string_view text = line_text(lexer, source.code, error.line);
    for (int64_t k = 0; k < static_cast<int64_t>(text.size()); ++k) {
        if (k == error.column - 1) write_color(Ansi_Color::Red);
        print_source_byte(static_cast<uint8_t>(text[static_cast<std::size_t>(k)]));
        write_color(Ansi_Color::Reset);
    }
    write_out('\n');

    print_marker_gutter(width);
    write_out_blanks(error.column - 1);
    write_color(Ansi_Color::Cyan);
    write_out("↑");
    write_color(Ansi_Color::Reset);
    write_out('\n');
    print_after(lexer, source.code, error, width, amount);
}

// invalid tag [7, 3]
void print_lexer_error(const Lexer*, const Lexer_Error_Invalid_Comptime_Identifier& error) {
    write_out("invalid tag [");
    write_out_int(error.column);
    write_out(", ");
    write_out_int(error.line);
    write_out("]\n");
}

void print_lexer_error(const Lexer*, std::monostate) {}

}  // namespace

std::string_view ansi_color(Ansi_Color color) {
    switch (color) {
        case Ansi_Color::Reset:
            return "\x1b[0m";
        case Ansi_Color::Gray:
            return "\x1b[90m";
        case Ansi_Color::Red:
            return "\x1b[91m";
        case Ansi_Color::Yellow:
            return "\x1b[93m";
        case Ansi_Color::Cyan:
            return "\x1b[96m";
    }
    return "";
}

void error_prefix(std::string_view filepath, Position position) {
    write_out(filepath);
    write_out('(');
    write_out_int(position.line);
    write_out(':');
    write_out_int(position.column);
    write_out(") ");
    write_color(Ansi_Color::Red);
    write_out("Error");
    write_color(Ansi_Color::Reset);
    write_out(": ");
}

int64_t digits(int64_t x) {
    int64_t count = 1;
    for (; x >= 10; x /= 10)
        ++count;
    return count;
}

int64_t gutter_width(int64_t line, int64_t amount, int64_t line_count) {
    // The largest line shown: min(line + amount, line_count), never below `line`; written so
    // that no sum can overflow.
    int64_t largest = amount > line_count - line ? line_count : line + amount;
    return digits(std::max(largest, line)) + 3;
}

void print_numbered_row(int64_t n, int64_t width) {
    print_gutter(n, width);
    write_color(Ansi_Color::Reset);
}

void print_gutter(int64_t n, int64_t width) {
    write_out(' ');
    write_color(Ansi_Color::Cyan);
    write_out_blanks(width - (digits(n) + 3));
    write_out_int(n);
    write_out(' ');
    write_color(Ansi_Color::Gray);
    write_out("│ ");
}

void print_source_byte(uint8_t byte) {
    if (byte < 0x80) {
        write_out(static_cast<char>(byte));
        return;
    }
    write_out(static_cast<char>(0xC0 | (byte >> 6)));
    write_out(static_cast<char>(0x80 | (byte & 0x3F)));
}

void print_source_text(std::string_view text) {
    // ASCII runs go out whole; only the bytes from 0x80 up need two bytes each.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<uint8_t>(text[i]);
        if (byte < 0x80) continue;
        write_out(text.substr(start, i - start));
        print_source_byte(byte);
        start = i + 1;
    }
    write_out(text.substr(start));
}

std::string_view line_text(const Lexer* lexer, std::string_view code, int64_t n, Row_End row_end) {
    const auto& starts = lexer->source_code.line_starts;
    if (n < 1 || n > static_cast<int64_t>(starts.size())) return {};
    auto start = static_cast<std::size_t>(std::clamp<int64_t>(
        starts[static_cast<std::size_t>(n - 1)], 0, static_cast<int64_t>(code.size())));
    constexpr std::string_view newline_or_nul("\n\0", 2);
    std::size_t end = row_end == Row_End::Newline ? code.find('\n', start)
                                                  : code.find_first_of(newline_or_nul, start);
    return code.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

void print_before(const Lexer* lexer, std::string_view code, Position position, int64_t width,
                  int64_t amount) {
    // Lines before line 1 are skipped, so the walk starts at most at line 1.
    for (int64_t i = std::min(amount, position.line - 1); i >= 1; --i)
        print_context_line(lexer, code, position.line - i, width);
}

void print_after(const Lexer* lexer, std::string_view code, Position position, int64_t width,
                 int64_t amount) {
    // Stops at the last line, and so before `position.line + amount` could overflow.
    int64_t last = position.line + std::clamp<int64_t>(line_count(lexer) - position.line, 0,
                                                       std::max<int64_t>(amount, 0));
    for (int64_t n = position.line + 1; n <= last; ++n)
        print_context_line(lexer, code, n, width);
}

// Each error by its layout, as many as `maximum_amount_of_errors_to_print` lets through (all when
// it is negative), then a blank line and the count of all errors:
//
//  {yellow}3{/} lex errors reported.
void lexer_report_errors(const Lexer* lexer) {
    int64_t limit = lexer->options.maximum_amount_of_errors_to_print;
    const auto& errors = lexer->errors;
    for (std::size_t i = 0; i < errors.size(); ++i) {
        if (limit >= 0 && static_cast<int64_t>(i) >= limit) break;
        std::visit([&](const auto& error) { print_lexer_error(lexer, error); }, errors[i]);
    }
    if (!errors.empty()) {
        write_out("\n ");
        write_color(Ansi_Color::Yellow);
        write_out_int(static_cast<int64_t>(errors.size()));
        write_color(Ansi_Color::Reset);
        write_out(" lex errors reported.\n");
    }
    flush_output();
}

}  // namespace quillow
