// The report page shared by both error reports, and the lexical-error report.
#pragma once

#include <cstdint>
#include <string_view>

#include "quillow/lexer/lexer.hpp"

namespace quillow {

enum class Ansi_Color : int64_t { Reset = 0, Gray = 1, Red = 2, Yellow = 4, Cyan = 7 };

// "\x1b[0m" for Reset, otherwise "\x1b[" 89 + value "m".
std::string_view ansi_color(Ansi_Color color);

// "path(line:column) \x1b[91mError\x1b[0m: ", no line end.
void error_prefix(std::string_view filepath, Position position);

// 1 up to 9 (also 0), 2 from 10 to 99, and so on.
int64_t digits(int64_t x);

// W for the block of an error on `line` with `amount` context lines in a text of `line_count`
// lines: the digits of the largest line the block shows, plus 3.
int64_t gutter_width(int64_t line, int64_t amount, int64_t line_count);

// " \x1b[96m" + padding + n + " \x1b[90m│ " for line n in a gutter of `width`.
void print_gutter(int64_t n, int64_t width);
// The gutter of line n followed by the reset escape: the row text after it is uncoloured.
void print_numbered_row(int64_t n, int64_t width);

// One source byte read as Latin-1 and written as UTF-8.
void print_source_byte(uint8_t byte);
// Each byte of `text` by print_source_byte.
void print_source_text(std::string_view text);

// Where the text of a source row ends: the lexical report's rows end at a newline, the syntax
// report's at a newline or a NUL byte; both end at the end of the text.
enum class Row_End { Newline, Newline_Or_Nul };

// The text of line n (1-based) up to its end; empty for a line that does not exist.
std::string_view line_text(const Lexer* lexer, std::string_view code, int64_t n,
                           Row_End row_end = Row_End::Newline);

// The context lines before and after the line of `position`, in ascending order, each as
// gutter, gray text, reset, newline. Nothing when `amount` is 0 or less.
void print_before(const Lexer* lexer, std::string_view code, Position position, int64_t width,
                  int64_t amount);
void print_after(const Lexer* lexer, std::string_view code, Position position, int64_t width,
                 int64_t amount);

void lexer_report_errors(const Lexer* lexer);

}  // namespace quillow
