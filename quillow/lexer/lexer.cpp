#include "quillow/lexer/lexer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "quillow/quillow.hpp"

namespace quillow {

namespace {

constexpr std::size_t string_arena_size = 262144;
constexpr std::size_t initial_token_capacity = 2048;
constexpr std::size_t initial_line_start_capacity = 512;
constexpr std::size_t initial_error_capacity = 32;
// Dialogue scripts run to about one token per 14 bytes and one line per 40; reserving for somewhat
// more spares a large script its regrowth copies, and pages reserved but never written cost
// nothing.
constexpr std::size_t bytes_per_token_reserved = 8;
constexpr std::size_t bytes_per_line_reserved = 32;

enum Char_Class : uint8_t {
    Name_Char = 1,     // ASCII letters, digits and "_"
    Line_ID_Char = 2,  // ASCII letters and digits
    Number_Char = 4,   // digits and "."
    Name_Start = 8,    // ASCII letters and "_"
};

constexpr std::array<uint8_t, 256> char_classes = [] {
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool digit = c >= '0' && c <= '9';
        if (letter || digit || c == '_') classes[c] |= Name_Char;
        if (letter || digit) classes[c] |= Line_ID_Char;
        if (digit || c == '.') classes[c] |= Number_Char;
        if (letter || c == '_') classes[c] |= Name_Start;
    }
    return classes;
}();

bool is_valid_char(uint8_t byte, Char_Class char_class) {
    return (char_classes[byte] & char_class) != 0;
}

// Punctuation and operators: the kind of the first byte alone, and the kinds that a second byte
// makes of it. "/" also opens comments, which the scan decides before this table.
struct Operator_Rule {
    char first = 0;
    Token_Kind single = Token_Kind::Invalid;
    std::array<std::pair<char, Token_Kind>, 2> pairs{};
};

constexpr Operator_Rule operator_rules[] = {
    {'(', Token_Kind::Parentheses_Left},
    {')', Token_Kind::Parentheses_Right},
    {'{', Token_Kind::Curly_Left},
    {'}', Token_Kind::Curly_Right},
    {'[', Token_Kind::Brace_Left},
    {']', Token_Kind::Brace_Right},
    {',', Token_Kind::Comma},
    {'.', Token_Kind::Period},
    {':', Token_Kind::Colon},
    {'<', Token_Kind::Lesser_Than, {{{'=', Token_Kind::Lesser_Than_Equal}}}},
    {'>', Token_Kind::Greater_Than, {{{'=', Token_Kind::Greater_Than_Equal}}}},
    {'=', Token_Kind::Equal, {{{'=', Token_Kind::Equal_Equal}}}},
    {'!', Token_Kind::Exclamation, {{{'=', Token_Kind::Exclamation_Equal}}}},
    {'+', Token_Kind::Plus, {{{'=', Token_Kind::Plus_Equal}}}},
    {'*', Token_Kind::Star, {{{'=', Token_Kind::Star_Equal}}}},
    {'-', Token_Kind::Minus, {{{'=', Token_Kind::Minus_Equal}, {'>', Token_Kind::Arrow_Right}}}},
    {'/', Token_Kind::Slash, {{{'=', Token_Kind::Slash_Equal}}}},
};

constexpr std::array<Operator_Rule, 256> operators_by_byte = [] {
    std::array<Operator_Rule, 256> table{};
    for (const auto& rule : operator_rules)
        table[static_cast<uint8_t>(rule.first)] = rule;
    return table;
}();

// The rule that the first byte of a token selects.
enum class Byte_Rule : uint8_t {
    Unknown,
    Operator,
    Slash,
    Quote,
    Hash,
    Dollar,
    Digit,
    Name,
    Blank,
    Newline,
};

constexpr std::array<Byte_Rule, 256> byte_rules = [] {
    std::array<Byte_Rule, 256> rules{};
    for (const auto& rule : operator_rules)
        rules[static_cast<uint8_t>(rule.first)] = Byte_Rule::Operator;
    for (int c = 0; c < 256; ++c) {
        if (char_classes[c] & Name_Start) rules[c] = Byte_Rule::Name;
        if (c >= '0' && c <= '9') rules[c] = Byte_Rule::Digit;
    }
    rules['/'] = Byte_Rule::Slash;
    rules['"'] = Byte_Rule::Quote;
    rules['#'] = Byte_Rule::Hash;
    rules['$'] = Byte_Rule::Dollar;
    rules[' '] = Byte_Rule::Blank;
    rules['\t'] = Byte_Rule::Blank;
    rules['\n'] = Byte_Rule::Newline;
    return rules;
}();

int64_t text_size(std::string_view text) {
    return static_cast<int64_t>(text.size());
}

uint8_t byte_at(std::string_view text, int64_t offset) {
    return static_cast<uint8_t>(text[static_cast<std::size_t>(offset)]);
}

// Takes bytes while the look-ahead shows one of `char_class`.
void lexer_take_while(Lexer* lexer, Char_Class char_class) {
    auto& source = lexer->source_code;
    int64_t size = text_size(source.code);
    int64_t index = source.index;
    while (index < size && is_valid_char(byte_at(source.code, index), char_class))
        ++index;
    source.position.column += index - source.index;
    source.index = index;
}

// Takes bytes up to, not including, the next `byte`, or to the end of the text.
void lexer_take_until(Lexer* lexer, char byte) {
    auto& source = lexer->source_code;
    auto found = source.code.find(byte, static_cast<std::size_t>(source.index));
    int64_t end =
        found == std::string_view::npos ? text_size(source.code) : static_cast<int64_t>(found);
    source.position.column += end - source.index;
    source.index = end;
}

std::string_view lexer_text_from(const Lexer* lexer, int64_t start) {
    const auto& source = lexer->source_code;
    return source.code.substr(static_cast<std::size_t>(start),
                              static_cast<std::size_t>(source.index - start));
}

// Takes the next byte when it is `expected`.
bool lexer_match(Lexer* lexer, char expected) {
    auto [byte, ok] = lexer_peak(lexer);
    if (!ok || byte != static_cast<uint8_t>(expected)) return false;
    lexer_consume(lexer);
    return true;
}

void lexer_build_keyword_filter(Lexer* lexer) {
    for (const auto& entry : global.keywords) {
        std::string_view text = entry.first;
        if (text.empty()) continue;
        std::size_t bucket = std::min(text.size(), Keyword_Filter::max_length - 1);
        auto first = static_cast<uint8_t>(text[0]);
        lexer->keyword_filter.first_bytes[bucket][first >> 6] |= uint64_t{1} << (first & 63);
    }
}

const Token_Essence* lexer_find_keyword(const Lexer* lexer, std::string_view name) {
    std::size_t bucket = std::min(name.size(), Keyword_Filter::max_length - 1);
    auto first = static_cast<uint8_t>(name[0]);
    if (((lexer->keyword_filter.first_bytes[bucket][first >> 6] >> (first & 63)) & 1) == 0)
        return nullptr;
    auto found = global.keywords.find(name);
    return found == global.keywords.end() ? nullptr : &found->second;
}

// The message path: as given, or made absolute (empty when that fails). The absolute form is
// copied into the lexer's allocator so that it lives as long as the lexer.
std::string_view lexer_filepath(const Lexer_Options& options,
                                std::pmr::memory_resource* allocator) {
    std::string_view path = options.filepath != nullptr ? options.filepath : "";
    if (!options.absolute_filepath) return path;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return {};
    const std::string& text = absolute.native();
    auto* bytes = static_cast<char*>(allocator->allocate(text.size() + 1, 1));
    std::memcpy(bytes, text.c_str(), text.size() + 1);
    return {bytes, text.size()};
}

// A counted newline: the next line starts after it. A newline that is the text's last byte starts
// no line, so `line_starts` never holds the text's length.
void lexer_new_line(Lexer* lexer) {
    auto& source = lexer->source_code;
    if (source.index >= text_size(source.code)) return;
    source.line_starts.push_back(source.index);
    source.position = {0, source.position.line + 1};
}

// "//" taken: the comment runs up to the newline, which the scan loop then counts.
void lexer_lex_line_comment(Lexer* lexer) {
    lexer_take_until(lexer, '\n');
}

// Digits-only texts are integers and texts with one "." decimals; both read to the nearest float.
// Past the float range a text is infinite, or 0 when all its digits before the "." are zeros. A
// malformed text (two or more ".") carries the value of its part before the second ".".
double number_value(std::string_view text) {
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        std::string_view whole = text.substr(0, text.find('.'));
        bool large = whole.find_first_not_of('0') != std::string_view::npos;
        value = large ? HUGE_VAL : 0.0;
    }
    return value;
}

// The rules below fill the token in place, in the token array: building it on the stack and
// copying it there would read back the variant's parts before their stores complete.
void set_token(Token& token, Token_Kind kind, Position position) {
    token.kind = kind;
    token.column = position.column;
    token.line = position.line;
}

void lexer_lex_number(Lexer* lexer, Token& token) {
    const auto& source = lexer->source_code;
    Position first_digit = source.position;
    int64_t start = source.index - 1;
    lexer_take_while(lexer, Number_Char);
    std::string_view text = lexer_text_from(lexer, start);
    if (std::count(text.begin(), text.end(), '.') >= 2)
        lexer_error(lexer, Lexer_Error_Invalid_Number_Format{first_digit, text, text_size(text)});
    set_token(token, Token_Kind::Number_Literal, first_digit);
    token.value.emplace<double>(number_value(text));
}

// The opening quote taken. There are no escapes: the next double quote ends the literal, and a
// literal left open runs to the end of the text.
void lexer_lex_string_literal(Lexer* lexer, Token& token) {
    auto& source = lexer->source_code;
    Position opening_quote = source.position;
    // The empty literal has no byte of its own to name: it takes the closing quote's column, or
    // the opening quote's when the text ends there.
    if (!lexer_should_continue(lexer) || lexer_consume(lexer) == '"') {
        set_token(token, Token_Kind::String_Literal, source.position);
        token.value.emplace<std::string_view>(source.code.substr(source.index, 0));
        return;
    }
    int64_t start = source.index - 1;
    lexer_take_until(lexer, '"');
    set_token(token, Token_Kind::String_Literal, opening_quote);
    token.value.emplace<std::string_view>(lexer_text_from(lexer, start));
    if (lexer_should_continue(lexer)) lexer_consume(lexer);
}

// "#" taken; the column names the byte after it, also when no digit follows.
void lexer_lex_line_id(Lexer* lexer, Token& token) {
    const auto& source = lexer->source_code;
    set_token(token, Token_Kind::Line_ID, {source.position.column + 1, source.position.line});
    int64_t start = source.index;
    lexer_take_while(lexer, Line_ID_Char);
    token.value.emplace<std::string_view>(lexer_text_from(lexer, start));
}

// A name whose first byte has just been taken, classified through the keyword table: a keyword
// without a value of its own carries its text, "true" and "false" their floats.
void lexer_lex_name(Lexer* lexer, Token& token) {
    const auto& source = lexer->source_code;
    set_token(token, Token_Kind::Identifier, source.position);
    int64_t start = source.index - 1;
    lexer_take_while(lexer, Name_Char);
    std::string_view name = lexer_text_from(lexer, start);
    const Token_Essence* keyword = lexer_find_keyword(lexer, name);
    if (keyword != nullptr) token.kind = keyword->kind;
    if (keyword != nullptr && std::holds_alternative<double>(keyword->value))
        token.value.emplace<double>(std::get<double>(keyword->value));
    else
        token.value.emplace<std::string_view>(name);
}

// "$" taken. The name after it is classified like any name, so "$true" carries 1.0 and "$if" the
// text "if"; anything else is an error at the byte after the "$", which is taken.
bool lexer_lex_comptime_name(Lexer* lexer, Token& token) {
    const auto& source = lexer->source_code;
    Position dollar = source.position;
    if (!lexer_should_continue(lexer)) {
        lexer_error(lexer,
                    Lexer_Error_Invalid_Comptime_Identifier{{dollar.column + 1, dollar.line}});
        return false;
    }
    if (!is_valid_char(lexer_consume(lexer), Name_Start)) {
        lexer_error(lexer, Lexer_Error_Invalid_Comptime_Identifier{source.position});
        return false;
    }
    lexer_lex_name(lexer, token);
    set_token(token, Token_Kind::Comptime_Function, dollar);
    return true;
}

void lexer_lex_operator(Lexer* lexer, uint8_t first, Token& token) {
    const Operator_Rule& rule = operators_by_byte[first];
    Token_Kind kind = rule.single;
    for (auto [second, paired] : rule.pairs) {
        if (second != 0 && lexer_match(lexer, second)) {
            kind = paired;
            break;
        }
    }
    // The column of the last character taken.
    set_token(token, kind, lexer->source_code.position);
}

void lexer_scan(Lexer* lexer) {
    auto& source = lexer->source_code;
    while (lexer_should_continue(lexer)) {
        uint8_t byte = lexer_consume(lexer);
        Byte_Rule rule = byte_rules[byte];
        // First the bytes that make no token.
        switch (rule) {
            case Byte_Rule::Blank:
                continue;
            case Byte_Rule::Newline:
                lexer_new_line(lexer);
                continue;
            case Byte_Rule::Unknown:
                lexer_error(lexer, Lexer_Error_Unknown_Character{source.position, byte});
                continue;
            case Byte_Rule::Slash:
                if (lexer_match(lexer, '*')) {
                    lexer_lex_multi_line_comment(lexer);
                    continue;
                }
                if (lexer_match(lexer, '/')) {
                    lexer_lex_line_comment(lexer);
                    continue;
                }
                break;
            default:
                break;
        }

        Token& token = lexer->tokens.emplace_back();
        switch (rule) {
            case Byte_Rule::Slash:
            case Byte_Rule::Operator:
                lexer_lex_operator(lexer, byte, token);
                break;
            case Byte_Rule::Quote:
                lexer_lex_string_literal(lexer, token);
                break;
            case Byte_Rule::Hash:
                lexer_lex_line_id(lexer, token);
                break;
            case Byte_Rule::Dollar:
                if (!lexer_lex_comptime_name(lexer, token)) {
                    lexer->tokens.pop_back();
                    continue;
                }
                break;
            case Byte_Rule::Digit:
                lexer_lex_number(lexer, token);
                break;
            case Byte_Rule::Name:
                lexer_lex_name(lexer, token);
                break;
            default:
                break;
        }
        if (token.kind == Token_Kind::Invalid)
            fatal("token.kind != .Invalid", Source_Location::current());
    }
}

}  // namespace

Lexer::Lexer(std::pmr::memory_resource* allocator)
    : string_arena(string_arena_size, allocator),
      string_allocator(&string_arena),
      source_code{std::pmr::vector<int64_t>(allocator), {}, {}, {}, 0},
      tokens(allocator),
      errors(allocator) {}

std::pair<Lexer*, bool> lexer_create(std::string_view source, const Lexer_Options& options,
                                     std::pmr::memory_resource* allocator) {
    if (!environment_was_initialized()) fatal(environment_message, Source_Location::current());

    auto* lexer = new (allocator->allocate(sizeof(Lexer), alignof(Lexer))) Lexer(allocator);
    lexer->options = options;
    lexer->errors.reserve(initial_error_capacity);

    auto& code = lexer->source_code;
    code.filepath = lexer_filepath(options, allocator);
    code.position = {0, 1};
    code.code = source;
    code.index = 0;
    code.line_starts.reserve(
        std::max(initial_line_start_capacity, source.size() / bytes_per_line_reserved));
    code.line_starts.push_back(0);
    lexer->tokens.reserve(
        std::max(initial_token_capacity, source.size() / bytes_per_token_reserved));
    lexer_build_keyword_filter(lexer);

    // An empty text is refused without an error, so the report prints nothing for it.
    if (source.empty()) return {lexer, false};
    lexer_scan(lexer);
    return {lexer, lexer->errors.empty()};
}

uint8_t lexer_consume(Lexer* lexer) {
    auto& source = lexer->source_code;
    uint8_t byte = byte_at(source.code, source.index);
    source.index += 1;
    source.position.column += 1;
    return byte;
}

std::pair<uint8_t, bool> lexer_peak(Lexer* lexer) {
    const auto& source = lexer->source_code;
    if (source.index >= text_size(source.code)) return {0, false};
    return {byte_at(source.code, source.index), true};
}

bool lexer_should_continue(Lexer* lexer) {
    return lexer->source_code.index < text_size(lexer->source_code.code);
}

void lexer_error(Lexer* lexer, Lexer_Error error) {
    lexer->errors.push_back(error);
}

// "/*" taken. Comments nest; a depth count rather than recursion keeps a long run of "/*" off the
// stack. Newlines inside are plain bytes: they start no line. An open comment ends with the text.
void lexer_lex_multi_line_comment(Lexer* lexer) {
    auto& source = lexer->source_code;
    std::string_view code = source.code;
    int64_t size = text_size(code);
    int64_t index = source.index;
    int64_t depth = 1;
    while (index < size) {
        char byte = code[static_cast<std::size_t>(index++)];
        if (byte != '*' && byte != '/') continue;
        if (index >= size) break;
        char next = code[static_cast<std::size_t>(index)];
        if (byte == '*' && next == '/') {
            ++index;
            if (--depth == 0) break;
        } else if (byte == '/' && next == '*') {
            ++index;
            ++depth;
        }
    }
    source.position.column += index - source.index;
    source.index = index;
}

Token lexer_lex_identifier(Lexer* lexer) {
    Token token;
    lexer_lex_name(lexer, token);
    return token;
}

std::string_view get_string_literal_value(const Token& token) {
    const auto* text = std::get_if<std::string_view>(&token.value);
    return text != nullptr ? *text : std::string_view{};
}

int64_t token_end_offset(const Source_Code& source_code, const Token& token) {
    std::string_view code = source_code.code;
    int64_t size = text_size(code);
    if (source_code.line_starts.empty()) return 0;
    int64_t line = std::clamp<int64_t>(token.line, 1, std::ssize(source_code.line_starts));
    // The byte that the column names.
    int64_t at = std::clamp<int64_t>(
        source_code.line_starts[static_cast<std::size_t>(line - 1)] + token.column - 1, 0, size);
    auto run_end = [&](int64_t from, Char_Class char_class) {
        while (from < size && is_valid_char(byte_at(code, from), char_class))
            ++from;
        return from;
    };

    int64_t end = at + 1;  // punctuation and operators: the column names the last character
    switch (token.kind) {
        case Token_Kind::String_Literal: {
            // The column names the opening quote, or the closing one of the empty literal.
            int64_t value_size = text_size(get_string_literal_value(token));
            if (value_size > 0) end = at + 1 + value_size + 1;
            break;
        }
        case Token_Kind::Line_ID:
            end = at + text_size(get_string_literal_value(token));
            break;
        case Token_Kind::Comptime_Function:
            end = run_end(at + 1, Name_Char);
            break;
        case Token_Kind::Number_Literal:
            // Digits and "." or, for true and false, a word.
            end = at < size && is_valid_char(byte_at(code, at), Number_Char)
                      ? run_end(at, Number_Char)
                      : run_end(at, Name_Char);
            break;
        case Token_Kind::Identifier:
            end = at + text_size(get_string_literal_value(token));
            break;
        default:
            if (token.kind >= Token_Kind::Keyword_If)
                end = at + text_size(token_kind_name(token.kind));
            break;
    }
    return std::clamp<int64_t>(end, 0, size);
}

}  // namespace quillow
