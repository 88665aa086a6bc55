#include "quillow/lexer/lexer.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "quillow/lexer/line_id.hpp"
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
    Blank_Char = 16,   // blank and tab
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
        if (c == ' ' || c == '\t') classes[c] |= Blank_Char;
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

int64_t distance(const char* from, const char* to) {
    return static_cast<int64_t>(to - from);
}

std::string_view text_between(const char* from, const char* to) {
    return {from, static_cast<std::size_t>(to - from)};
}

// The first byte from `at` on that is not of `char_class`, or `end`. Runs of name, number, line-ID
// and blank bytes all stop at a newline, so in a text that ends with one, as scripts do, they need
// no test for the end of the text: only `Checked` scans, of other texts, make it.
template <bool Checked>
[[gnu::always_inline]] inline const char* skip_class(const char* at, const char* end,
                                                     Char_Class char_class) {
    while ((!Checked || at < end) && is_valid_char(static_cast<uint8_t>(*at), char_class))
        ++at;
    return at;
}

// The next `byte` from `at` on, or `end`.
[[gnu::always_inline]] inline const char* find_byte(const char* at, const char* end, char byte) {
    const void* found = std::memchr(at, byte, static_cast<std::size_t>(end - at));
    return found != nullptr ? static_cast<const char*>(found) : end;
}

// "/*" taken: the first byte after the comment, or `end` for a comment left open. Comments nest;
// a depth count rather than recursion keeps a long run of "/*" off the stack. Both "/*" and "*/"
// hold a "*", so the scan leaps from one "*" to the next: a "*" opens a comment when the byte
// before it is a "/" not yet taken, and closes one when a "/" follows it.
const char* skip_block_comment(const char* at, const char* end) {
    int64_t depth = 1;
    while (at < end) {
        const char* star = find_byte(at, end, '*');
        if (star == end) return end;
        if (star > at && star[-1] == '/') {
            ++depth;
            at = star + 1;
        } else if (star + 1 < end && star[1] == '/') {
            at = star + 2;
            if (--depth == 0) return at;
        } else {
            at = star + 1;
        }
    }
    return at;
}

// The keywords of at most eight name bytes, each held as the little-endian word of its bytes
// padded with zeros, in an open-addressed table: a name is looked up by one multiply and
// mostly one compare, without hashing its text. Names hold no zero byte, so the padded word
// stands for exactly one name. Keywords that no name can spell stay out; should any keyword be
// longer than a word, or too many fill the table, every name goes to `global.keywords`.
static_assert(std::endian::native == std::endian::little);

struct Keyword_Slot {
    uint64_t word = 0;
    const Token_Essence* essence = nullptr;
};

struct Keyword_Words {
    static constexpr int slot_bits = 6;
    static constexpr std::size_t slot_count = std::size_t{1} << slot_bits;
    std::array<Keyword_Slot, slot_count> slots{};
    uint32_t lengths = 0;  // bit n: some keyword is n bytes long
    bool through_map = false;
};

constexpr std::size_t word_size = sizeof(uint64_t);

[[gnu::always_inline]] inline std::size_t keyword_slot(uint64_t word) {
    return static_cast<std::size_t>((word * 0x9e3779b97f4a7c15ull) >>
                                    (64 - Keyword_Words::slot_bits));
}

// The bytes of a name of 1 to 8 bytes as a zero-padded word; `end` bounds the text it lies in.
[[gnu::always_inline]] inline uint64_t name_word(const char* name, std::size_t size,
                                                 const char* end) {
    uint64_t word = 0;
    if (static_cast<std::size_t>(end - name) >= word_size) {
        std::memcpy(&word, name, word_size);
        return word & (~uint64_t{0} >> (64 - 8 * size));
    }
    std::memcpy(&word, name, size);
    return word;
}

void build_keyword_words(Keyword_Words* words) {
    std::size_t filled = 0;
    for (const auto& [text, essence] : global.keywords) {
        bool nameable = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return is_valid_char(static_cast<uint8_t>(c), Name_Char);
        });
        if (!nameable) continue;
        if (text.size() > word_size || ++filled > Keyword_Words::slot_count / 2) {
            words->through_map = true;
            return;
        }
        uint64_t word = name_word(text.data(), text.size(), text.data() + text.size());
        std::size_t slot = keyword_slot(word);
        while (words->slots[slot].essence != nullptr)
            slot = (slot + 1) % Keyword_Words::slot_count;
        words->slots[slot] = {word, &essence};
        words->lengths |= uint32_t{1} << text.size();
    }
}

const Token_Essence* find_keyword_in_map(std::string_view name) {
    auto found = global.keywords.find(name);
    return found == global.keywords.end() ? nullptr : &found->second;
}

[[gnu::always_inline]] inline const Token_Essence* find_keyword(const Keyword_Words& words,
                                                                const char* name, std::size_t size,
                                                                const char* end) {
    if (words.through_map) return find_keyword_in_map({name, size});
    if (size > word_size || ((words.lengths >> size) & 1) == 0) return nullptr;
    uint64_t word = name_word(name, size, end);
    for (std::size_t slot = keyword_slot(word); words.slots[slot].essence != nullptr;
         slot = (slot + 1) % Keyword_Words::slot_count) {
        if (words.slots[slot].word == word) return words.slots[slot].essence;
    }
    return nullptr;
}

// A keyword without a value of its own carries its text, "true" and "false" their floats.
[[gnu::always_inline]] inline Token_Essence name_essence(std::string_view name,
                                                         const Token_Essence* keyword) {
    if (keyword == nullptr) return {Token_Kind::Identifier, name};
    if (const auto* number = std::get_if<double>(&keyword->value)) return {keyword->kind, *number};
    return {keyword->kind, name};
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

// Up to 19 digits fit an unsigned 64-bit integer exactly, and its conversion rounds to the
// nearest float as reading the digits as a decimal does.
constexpr int64_t exact_integer_digits = 19;

// The scan keeps its state in locals and writes it back to the lexer once, at the end. The
// column is the distance from the start of the current line, which moves only at a counted
// newline: a byte's column is its offset from `line_begin` plus 1.
struct Scan {
    const char* at;  // the next byte to take
    const char* end;
    const char* line_begin;
    int64_t line;
};

[[gnu::always_inline]] inline int64_t column_of(const Scan& scan, const char* byte) {
    return distance(scan.line_begin, byte) + 1;
}

[[gnu::always_inline]] inline void emit(Lexer* lexer, Token_Kind kind, Token_Value value,
                                        int64_t column, int64_t line) {
    lexer->tokens.push_back(Token{{kind, value}, {column, line}});
}

[[gnu::noinline]] void record_error(Lexer* lexer, const Lexer_Error& error) {
    lexer->errors.push_back(error);
}

// The opening quote taken. There are no escapes: the next double quote ends the literal, and a
// literal left open runs to the end of the text.
[[gnu::always_inline]] inline void scan_string_literal(Lexer* lexer, Scan& scan) {
    const char* quote = scan.at - 1;
    // The empty literal has no byte of its own to name: it takes the closing quote's column, or
    // the opening quote's when the text ends there.
    if (scan.at == scan.end || *scan.at == '"') {
        if (scan.at < scan.end) ++scan.at;
        emit(lexer, Token_Kind::String_Literal, text_between(scan.at, scan.at),
             distance(scan.line_begin, scan.at), scan.line);
        return;
    }
    const char* first = scan.at;
    scan.at = find_byte(first + 1, scan.end, '"');
    emit(lexer, Token_Kind::String_Literal, text_between(first, scan.at), column_of(scan, quote),
         scan.line);
    if (scan.at < scan.end) ++scan.at;
}

// "#" taken; the column names the byte after it, also when no digit follows.
template <bool Checked>
[[gnu::always_inline]] inline void scan_line_id(Lexer* lexer, Scan& scan) {
    const char* first = scan.at;
    scan.at = skip_class<Checked>(first, scan.end, Line_ID_Char);
    std::string_view digits = text_between(first, scan.at);
    emit(lexer, Token_Kind::Line_ID, digits, column_of(scan, first), scan.line);
    auto [id, ok] = base62_to_decimal(digits);
    if (ok && id > lexer->highest_line_id) lexer->highest_line_id = id;
}

// The first digit taken. Short digit-only texts are summed as they are scanned; the rest are
// read by `number_value`.
template <bool Checked>
[[gnu::always_inline]] inline void scan_number(Lexer* lexer, Scan& scan) {
    const char* first = scan.at - 1;
    uint64_t integer = static_cast<uint64_t>(*first - '0');
    int64_t periods = 0;
    const char* at = scan.at;
    for (; !Checked || at < scan.end; ++at) {
        auto byte = static_cast<uint8_t>(*at);
        if (byte >= '0' && byte <= '9') {
            integer = integer * 10 + (byte - '0');
        } else if (byte == '.') {
            ++periods;
        } else {
            break;
        }
    }
    scan.at = at;
    std::string_view text = text_between(first, at);
    int64_t column = column_of(scan, first);
    double value = 0;
    if (periods == 0 && text_size(text) <= exact_integer_digits) {
        value = static_cast<double>(integer);
    } else {
        if (periods >= 2)
            record_error(lexer, Lexer_Error_Invalid_Number_Format{
                                    {column, scan.line}, text, text_size(text)});
        value = number_value(text);
    }
    emit(lexer, Token_Kind::Number_Literal, value, column, scan.line);
}

template <bool Checked>
[[gnu::always_inline]] inline Token_Essence scan_name(const Keyword_Words& words, Scan& scan) {
    const char* first = scan.at - 1;
    scan.at = skip_class<Checked>(scan.at, scan.end, Name_Char);
    auto size = static_cast<std::size_t>(scan.at - first);
    return name_essence({first, size}, find_keyword(words, first, size, scan.end));
}

// "$" taken. The name after it is classified like any name, so "$true" carries 1.0 and "$if" the
// text "if"; anything else is an error at the byte after the "$", which is taken.
template <bool Checked>
void scan_comptime_name(Lexer* lexer, const Keyword_Words& words, Scan& scan) {
    int64_t dollar = column_of(scan, scan.at - 1);
    if (scan.at == scan.end) {
        record_error(lexer, Lexer_Error_Invalid_Comptime_Identifier{{dollar + 1, scan.line}});
        return;
    }
    if (!is_valid_char(static_cast<uint8_t>(*scan.at++), Name_Start)) {
        record_error(lexer, Lexer_Error_Invalid_Comptime_Identifier{
                                {distance(scan.line_begin, scan.at), scan.line}});
        return;
    }
    Token_Essence name = scan_name<Checked>(words, scan);
    emit(lexer, Token_Kind::Comptime_Function, name.value, dollar, scan.line);
}

[[gnu::always_inline]] inline void scan_operator(Lexer* lexer, Scan& scan, uint8_t first) {
    const Operator_Rule& rule = operators_by_byte[first];
    Token_Kind kind = rule.single;
    if (scan.at < scan.end) {
        for (auto [second, paired] : rule.pairs) {
            if (second != 0 && *scan.at == second) {
                kind = paired;
                ++scan.at;
                break;
            }
        }
    }
    // The column of the last character taken.
    emit(lexer, kind, {}, distance(scan.line_begin, scan.at), scan.line);
}

template <bool Checked>
void lexer_scan(Lexer* lexer, const Keyword_Words& words) {
    auto& source = lexer->source_code;
    const char* begin = source.code.data();
    Scan scan{begin + source.index, begin + source.code.size(),
              begin + source.index - source.position.column, source.position.line};
    while (scan.at < scan.end) {
        // Most tokens are followed by a blank or two, and most lines begin with some.
        scan.at = skip_class<Checked>(scan.at, scan.end, Blank_Char);
        if (Checked && scan.at == scan.end) break;
        auto byte = static_cast<uint8_t>(*scan.at++);
        switch (byte_rules[byte]) {
            case Byte_Rule::Blank:
                break;
            case Byte_Rule::Newline:
                // A newline that is the text's last byte starts no line, so `line_starts` never
                // holds the text's length.
                if (scan.at == scan.end) break;
                source.line_starts.push_back(distance(begin, scan.at));
                scan.line_begin = scan.at;
                ++scan.line;
                break;
            case Byte_Rule::Unknown:
                record_error(lexer, Lexer_Error_Unknown_Character{
                                        {distance(scan.line_begin, scan.at), scan.line}, byte});
                break;
            case Byte_Rule::Slash:
                if (scan.at < scan.end && *scan.at == '*') {
                    scan.at = skip_block_comment(scan.at + 1, scan.end);
                } else if (scan.at < scan.end && *scan.at == '/') {
                    // The newline that ends the comment is left to the loop, which counts it.
                    scan.at = find_byte(scan.at + 1, scan.end, '\n');
                } else {
                    scan_operator(lexer, scan, byte);
                }
                break;
            case Byte_Rule::Operator:
                scan_operator(lexer, scan, byte);
                break;
            case Byte_Rule::Quote:
                scan_string_literal(lexer, scan);
                break;
            case Byte_Rule::Hash:
                scan_line_id<Checked>(lexer, scan);
                break;
            case Byte_Rule::Dollar:
                scan_comptime_name<Checked>(lexer, words, scan);
                break;
            case Byte_Rule::Digit:
                scan_number<Checked>(lexer, scan);
                break;
            case Byte_Rule::Name: {
                int64_t column = distance(scan.line_begin, scan.at);
                Token_Essence name = scan_name<Checked>(words, scan);
                emit(lexer, name.kind, name.value, column, scan.line);
                break;
            }
        }
    }
    source.index = distance(begin, scan.at);
    source.position = {distance(scan.line_begin, scan.at), scan.line};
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

    void* record = allocator->allocate(sizeof(Lexer), alignof(Lexer));
    Lexer* lexer = nullptr;
    // Everything taken so far goes back when memory runs out, so a failed call leaves nothing
    // behind in a caller's allocator.
    try {
        lexer = new (record) Lexer(allocator);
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

        // An empty text is refused without an error, so the report prints nothing for it.
        if (source.empty()) return {lexer, false};
        Keyword_Words words;
        build_keyword_words(&words);
        if (source.back() == '\n')
            lexer_scan<false>(lexer, words);
        else
            lexer_scan<true>(lexer, words);
    } catch (...) {
        if (lexer != nullptr) {
            std::string_view path = lexer->source_code.filepath;
            if (options.absolute_filepath && !path.empty())
                allocator->deallocate(const_cast<char*>(path.data()), path.size() + 1, 1);
            std::destroy_at(lexer);
        }
        allocator->deallocate(record, sizeof(Lexer), alignof(Lexer));
        throw;
    }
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

// Newlines inside a block comment are plain bytes: they start no line.
void lexer_lex_multi_line_comment(Lexer* lexer) {
    auto& source = lexer->source_code;
    const char* begin = source.code.data();
    const char* end = skip_block_comment(begin + source.index, begin + source.code.size());
    source.position.column += distance(begin, end) - source.index;
    source.index = distance(begin, end);
}

Token lexer_lex_identifier(Lexer* lexer) {
    auto& source = lexer->source_code;
    const char* begin = source.code.data();
    const char* first = begin + source.index - 1;
    const char* end = skip_class<true>(first + 1, begin + source.code.size(), Name_Char);
    std::string_view name = text_between(first, end);
    Token token{name_essence(name, find_keyword_in_map(name)), source.position};
    source.position.column += distance(first + 1, end);
    source.index = distance(begin, end);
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
