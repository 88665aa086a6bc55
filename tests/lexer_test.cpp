#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <new>
#include <random>
#include <string>

#include "bench/script_generator.hpp"
#include "quillow/lexer/lexer.hpp"
#include "quillow/lexer/line_id.hpp"
#include "quillow/lexer/report.hpp"
#include "quillow/parser/parser.hpp"
#include "quillow/quillow.hpp"

namespace quillow {
namespace {

// Punctuation, operators and keywords read as their display text; the five kinds with a value
// by name.
std::string kind_label(Token_Kind kind) {
    switch (kind) {
        case Token_Kind::Identifier:
            return "Identifier";
        case Token_Kind::Comptime_Function:
            return "Comptime_Function";
        case Token_Kind::Line_ID:
            return "Line_ID";
        case Token_Kind::String_Literal:
            return "String_Literal";
        case Token_Kind::Number_Literal:
            return "Number_Literal";
        default: {
            std::string name(token_kind_name(kind));
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            return name;
        }
    }
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out + "\"";
}

std::string number_text(double value) {
    char digits[32];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

std::string position_text(const Position& position) {
    return std::to_string(position.line) + ":" + std::to_string(position.column);
}

// "Identifier "a" 1:1 | += 1:3": kind, value, line:column.
std::string render_tokens(const Lexer* lexer) {
    std::string out;
    for (const Token& token : lexer->tokens) {
        if (!out.empty()) out += " | ";
        out += kind_label(token.kind);
        if (const auto* text = std::get_if<std::string_view>(&token.value))
            out += " " + quoted(*text);
        else if (const auto* number = std::get_if<double>(&token.value))
            out += " " + number_text(*number);
        out += " " + position_text(token);
    }
    return out;
}

std::string render_errors(const Lexer* lexer) {
    std::string out;
    for (const Lexer_Error& error : lexer->errors) {
        if (!out.empty()) out += " | ";
        if (const auto* number = std::get_if<Lexer_Error_Invalid_Number_Format>(&error)) {
            out += "Invalid_Number_Format " + quoted(number->number) + " " +
                   std::to_string(number->token_len) + " " + position_text(*number);
        } else if (const auto* unknown = std::get_if<Lexer_Error_Unknown_Character>(&error)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02x", unknown->char_);
            out += std::string("Unknown_Character ") + hex + " " + position_text(*unknown);
        } else if (const auto* tag = std::get_if<Lexer_Error_Invalid_Comptime_Identifier>(&error)) {
            out += "Invalid_Comptime_Identifier " + position_text(*tag);
        }
    }
    return out;
}

class LexerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { initialize_environment(); }

    Lexer* lex(std::string_view text, const Lexer_Options& options = {}) {
        return lexer_create(text, options, &memory).first;
    }

    std::pmr::monotonic_buffer_resource memory;
};

struct Token_Case {
    std::string_view text;
    std::string_view tokens;
    std::string_view errors = "";
};

// Inputs end with a newline unless the case is about a text that does not.
constexpr Token_Case token_cases[] = {
    // Operators: a two-character operator carries the column of its second character.
    {"a+=b\n", R"(Identifier "a" 1:1 | += 1:3 | Identifier "b" 1:4)"},
    {"( ) { } [ ] , . :\n",
     "( 1:1 | ) 1:3 | { 1:5 | } 1:7 | [ 1:9 | ] 1:11 | , 1:13 | . 1:15 | : 1:17"},
    {"< > - + * / = !\n", "< 1:1 | > 1:3 | - 1:5 | + 1:7 | * 1:9 | / 1:11 | = 1:13 | ! 1:15"},
    {"-> += -= *= /= >= <= != ==\n",
     "-> 1:2 | += 1:5 | -= 1:8 | *= 1:11 | /= 1:14 | >= 1:17 | <= 1:20 | != 1:23 | == 1:26"},
    {"=> <- a/b\n",
     R"(= 1:1 | > 1:2 | < 1:4 | - 1:5 | Identifier "a" 1:7 | / 1:8 | Identifier "b" 1:9)"},

    // Names and keywords.
    {"if for then var actor sorn function enum jump exit join wait async\n",
     R"(if "if" 1:1 | for "for" 1:4 | then "then" 1:8 | var "var" 1:13 | actor "actor" 1:17 | )"
     R"(sorn "sorn" 1:23 | function "function" 1:28 | enum "enum" 1:37 | jump "jump" 1:42 | )"
     R"(exit "exit" 1:47 | join "join" 1:52 | wait "wait" 1:57 | async "async" 1:62)"},
    {"true false True _x9 sorns\n",
     R"(Number_Literal 1 1:1 | Number_Literal 0 1:6 | Identifier "True" 1:12 | )"
     R"(Identifier "_x9" 1:17 | Identifier "sorns" 1:21)"},
    {"\tx\n", R"(Identifier "x" 1:2)"},

    // Numbers.
    {"42 1.5 1. 007\n",
     "Number_Literal 42 1:1 | Number_Literal 1.5 1:4 | Number_Literal 1 1:8 | Number_Literal 7 "
     "1:11"},
    {"1.2.3\n", "Number_Literal 1.2 1:1", R"(Invalid_Number_Format "1.2.3" 5 1:1)"},
    {"2x -3 .5\n",
     R"(Number_Literal 2 1:1 | Identifier "x" 1:2 | - 1:4 | Number_Literal 3 1:5 | . 1:7 | )"
     R"(Number_Literal 5 1:8)"},

    // String literals: the column of the opening quote, the empty one that of the closing quote.
    {R"("" "ab")"
     "\n",
     R"(String_Literal "" 1:2 | String_Literal "ab" 1:4)"},
    {"\"a\\n\" x\n", R"(String_Literal "a\n" 1:1 | Identifier "x" 1:7)"},
    {"\"a\nb\" c\n", R"(String_Literal "a\nb" 1:1 | Identifier "c" 1:7)"},
    {"\"a;\"\n", R"(String_Literal "a;" 1:1)"},

    // Line IDs: the column of the byte after "#".
    {"#\n", R"(Line_ID "" 1:2)"},
    {"#1aZ #a_b\n", R"(Line_ID "1aZ" 1:2 | Line_ID "a" 1:7 | Identifier "_b" 1:8)"},

    // Compile-time names: the column of the "$".
    {"$rainbow $true $false $if\n",
     R"(Comptime_Function "rainbow" 1:1 | Comptime_Function 1 1:10 | )"
     R"(Comptime_Function 0 1:16 | Comptime_Function "if" 1:23)"},
    {"$ x $1 y\n", R"(Identifier "x" 1:3 | Identifier "y" 1:8)",
     "Invalid_Comptime_Identifier 1:2 | Invalid_Comptime_Identifier 1:6"},
    {"$\nx\n", R"(Identifier "x" 1:3)", "Invalid_Comptime_Identifier 1:2"},

    // Comments nest; newlines inside them start no line.
    {"/* a /* b */ c */ d\n", R"(Identifier "d" 1:19)"},
    {"/* a\nb */ c\n", R"(Identifier "c" 1:11)"},
    {"/*/ x */ y\n", R"(Identifier "y" 1:10)"},
    {"/* a */* b\n", R"(* 1:8 | Identifier "b" 1:10)"},
    {"/**/x\n", R"(Identifier "x" 1:5)"},
    {"/*/**/*/ y\n", R"(Identifier "y" 1:10)"},  // "/*/" opens a nested comment
    {"/* **/ z\n", R"(Identifier "z" 1:8)"},
    {"/* //* */ */ w\n", R"(Identifier "w" 1:14)"},
    {"/*/*/ q */ r\n", ""},  // the nested comment closes, the outer one stays open
    {"a // b\nc\n", R"(Identifier "a" 1:1 | Identifier "c" 2:1)"},
    {"x /* y\n", R"(Identifier "x" 1:1)"},

    // Bytes that no rule takes are errors of their own.
    {"a\r\nb\r\n", R"(Identifier "a" 1:1 | Identifier "b" 2:1)",
     "Unknown_Character 0x0d 1:2 | Unknown_Character 0x0d 2:2"},
    {"; ~ @\x7f\n", "",
     "Unknown_Character 0x3b 1:1 | Unknown_Character 0x7e 1:3 | Unknown_Character 0x40 1:5 | "
     "Unknown_Character 0x7f 1:6"},
    {"\xc3\xa9 x\n", R"(Identifier "x" 1:4)",
     "Unknown_Character 0xc3 1:1 | Unknown_Character 0xa9 1:2"},

    // The last byte of a text without a final newline is scanned like any other.
    {"x = 5", R"(Identifier "x" 1:1 | = 1:3 | Number_Literal 5 1:5)"},
    {"a >=", R"(Identifier "a" 1:1 | >= 1:4)"},
    {"a // b", R"(Identifier "a" 1:1)"},
    {"a\"b\"", R"(Identifier "a" 1:1 | String_Literal "b" 1:2)"},
    {"x \"abc", R"(Identifier "x" 1:1 | String_Literal "abc" 1:3)"},
    {"x \"abc\n", R"(Identifier "x" 1:1 | String_Literal "abc\n" 1:3)"},
    {"x \"", R"(Identifier "x" 1:1 | String_Literal "" 1:3)"},
    {"x $", R"(Identifier "x" 1:1)", "Invalid_Comptime_Identifier 1:4"},
    {"x #", R"(Identifier "x" 1:1 | Line_ID "" 1:4)"},
    {";", "", "Unknown_Character 0x3b 1:1"},
};

TEST_F(LexerTest, TokenTable) {
    for (const auto& test : token_cases) {
        SCOPED_TRACE(quoted(test.text));
        auto [lexer, ok] = lexer_create(test.text, {}, &memory);
        EXPECT_EQ(render_tokens(lexer), test.tokens);
        EXPECT_EQ(render_errors(lexer), test.errors);
        EXPECT_EQ(ok, test.errors.empty());
    }
}

TEST_F(LexerTest, TokenTextsAreViewsIntoTheScript) {
    std::string text = "name \"line\" #id7 $shake\n";
    Lexer* lexer = lex(text);
    ASSERT_EQ(lexer->tokens.size(), 4u);
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    for (const Token& token : lexer->tokens) {
        std::string_view value = get_string_literal_value(token);
        EXPECT_GE(value.data(), begin);
        EXPECT_LE(value.data() + value.size(), end);
    }
    EXPECT_EQ(lexer->source_code.code.data(), begin);
}

struct Line_Case {
    std::string_view text;
    std::vector<int64_t> line_starts;
};

TEST_F(LexerTest, LineStartsCountOnlyNewlinesBetweenTokens) {
    const Line_Case cases[] = {
        {"a+=b\n", {0}},                     // a final newline starts no line
        {"x\ny\n", {0, 2}},                  //
        {"x\ny", {0, 2}},                    //
        {"\n\n\n", {0, 1, 2}},               //
        {"a /* 1\n2\n */ b\nc\n", {0, 15}},  // newlines in a block comment
        {"d \"one\ntwo\" e\nf\n", {0, 14}},  // newlines in a literal
        {"$\n\ng", {0, 3}},                  // the newline taken after "$"
        {"// only a comment", {0}},          //
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(quoted(test.text));
        Lexer* lexer = lex(test.text);
        EXPECT_EQ(std::vector<int64_t>(lexer->source_code.line_starts.begin(),
                                       lexer->source_code.line_starts.end()),
                  test.line_starts);
    }

    // A line that goes on after a multi-line literal counts its columns from its own start.
    Lexer* lexer = lex("a\n\"x\ny\" b\nc\n");
    EXPECT_EQ(render_tokens(lexer),
              R"(Identifier "a" 1:1 | String_Literal "x\ny" 2:1 | Identifier "b" 2:7 | )"
              R"(Identifier "c" 3:1)");
}

TEST_F(LexerTest, EmptyTextFailsWithoutAnError) {
    auto [lexer, ok] = lexer_create("", {}, &memory);
    ASSERT_NE(lexer, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(lexer->errors.empty());
    EXPECT_TRUE(lexer->tokens.empty());

    testing::internal::CaptureStdout();
    lexer_report_errors(lexer);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(LexerTest, ErrorsDoNotStopTheScan) {
    auto [lexer, ok] = lexer_create("a ; b 1.2.3 c $ d\n", {}, &memory);
    EXPECT_FALSE(ok);
    EXPECT_EQ(render_tokens(lexer),
              R"(Identifier "a" 1:1 | Identifier "b" 1:5 | Number_Literal 1.2 1:7 | )"
              R"(Identifier "c" 1:13 | Identifier "d" 1:17)");
    EXPECT_EQ(lexer->errors.size(), 3u);
}

TEST_F(LexerTest, NumbersBeyondTheFloatRange) {
    std::string huge(400, '9');
    std::string tiny = "0." + std::string(400, '0') + "1";
    Lexer* lexer = lex(huge + " " + tiny + "\n");
    ASSERT_EQ(lexer->tokens.size(), 2u);
    EXPECT_EQ(std::get<double>(lexer->tokens[0].value), HUGE_VAL);
    EXPECT_EQ(std::get<double>(lexer->tokens[1].value), 0.0);
    EXPECT_TRUE(lexer->errors.empty());
    // The nearest float, not a truncated one.
    EXPECT_EQ(std::get<double>(lex("9007199254740993\n")->tokens[0].value), 9007199254740992.0);
}

// Digit-only numbers must read to the same float as the text read as a decimal, also where the
// integer is past the floats' exact range or past 64 bits.
TEST_F(LexerTest, IntegersReadAsTheirDecimalText) {
    std::vector<std::string> texts = {
        "0",
        "9007199254740993",      // 2^53 + 1: ties to even
        "9007199254740995",      //
        "9223372036854775807",   // 2^63 - 1
        "9223372036854776833",   // just past the tie above 2^63
        "9999999999999999999",   // the longest that fits 64 bits
        "18446744073709551615",  // 2^64 - 1
        "18446744073709551617",  //
        "123456789012345678901234567890",
    };
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        std::string digits = std::to_string(random() >> (random() % 64));
        texts.push_back(digits.substr(0, 1 + random() % digits.size()));
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        Lexer* lexer = lex(text + "\n");
        ASSERT_EQ(lexer->tokens.size(), 1u);
        EXPECT_EQ(std::get<double>(lexer->tokens[0].value), expected);
    }
}

TEST_F(LexerTest, HighestLineIdAmongTheDecodableOnes) {
    const struct {
        std::string_view text;
        uint64_t highest;
    } cases[] = {
        {"a: \"x\"\n", 0},
        {"#\n", 0},
        {"#1 #z #10 #a\n", 62},
        {"#Z #123456789\n", 61},  // nine digits do not decode
        {"#ZZZZZZZZ\n", line_id_limit - 1},
        {"$x #ab \"#zz\" // #zzz\n", 10 * 62 + 11},  // only the tokens count
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(quoted(test.text));
        EXPECT_EQ(lex(test.text)->highest_line_id, test.highest);
    }
}

// Refuses the allocation numbered `refuse` (from 0) and counts the bytes given out and not back.
// A lexer is never freed, so what one keeps goes when the resource goes.
struct Refusing_Resource : std::pmr::memory_resource {
    std::size_t refuse;
    std::size_t made = 0;
    std::size_t live_bytes = 0;
    std::pmr::monotonic_buffer_resource upstream;

    explicit Refusing_Resource(std::size_t refuse) : refuse(refuse) {}

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (made++ == refuse) throw std::bad_alloc();
        live_bytes += bytes;
        return upstream.allocate(bytes, alignment);
    }
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
        live_bytes -= bytes;
        upstream.deallocate(block, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

// Every allocation of a lexer_create in turn fails: each such call throws std::bad_alloc and gives
// back everything it took, and once none fails the lexer is whole. The script grows the token,
// line and error lists past their first room during the scan.
TEST_F(LexerTest, RunningOutOfMemoryLeavesNothingBehind) {
    std::string text;
    for (int i = 0; i < 600; ++i)
        text += "a b \"c\" ;\n";
    const Lexer_Options options{.filepath = "scene.sorn", .absolute_filepath = true};
    const Lexer* whole = lex(text, options);
    ASSERT_EQ(whole->tokens.size(), 1800u);

    bool made = false;
    for (std::size_t refuse = 0; !made; ++refuse) {
        SCOPED_TRACE(refuse);
        ASSERT_LT(refuse, 100u);
        Refusing_Resource memory(refuse);
        try {
            auto [lexer, ok] = lexer_create(text, options, &memory);
            made = true;
            EXPECT_FALSE(ok);
            EXPECT_EQ(render_tokens(lexer), render_tokens(whole));
            EXPECT_EQ(lexer->errors.size(), whole->errors.size());
            EXPECT_EQ(lexer->source_code.line_starts.size(), 600u);
            EXPECT_EQ(lexer->source_code.filepath, whole->source_code.filepath);
        } catch (const std::bad_alloc&) {
            EXPECT_EQ(memory.live_bytes, 0u);
        }
    }
}

TEST_F(LexerTest, AMillionOpenedCommentsInARow) {
    std::string text;
    for (int i = 0; i < 1'000'000; ++i)
        text += "/*";
    text += " x";
    auto [lexer, ok] = lexer_create(text, {}, &memory);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(lexer->tokens.empty());
    EXPECT_EQ(lexer->source_code.index, static_cast<int64_t>(text.size()));

    // Closed as many times, the comment ends and the name after it is a token.
    for (int i = 0; i < 1'000'000; ++i)
        text += "*/";
    text += " y";
    lexer = lex(text);
    ASSERT_EQ(lexer->tokens.size(), 1u);
    EXPECT_EQ(get_string_literal_value(lexer->tokens[0]), "y");
}

TEST_F(LexerTest, FilePath) {
    EXPECT_EQ(lex("x\n")->source_code.filepath, "");
    EXPECT_EQ(lex("x\n", {.filepath = "locale.sorn"})->source_code.filepath, "locale.sorn");
    Lexer* lexer = lex("x\n", {.filepath = "locale.sorn", .absolute_filepath = true});
    EXPECT_EQ(lexer->source_code.filepath,
              (std::filesystem::current_path() / "locale.sorn").native());
    // A path that cannot be made absolute shows as none.
    EXPECT_EQ(lex("x\n", {.absolute_filepath = true})->source_code.filepath, "");
}

TEST_F(LexerTest, OptionsAreCopied) {
    Lexer_Options options{"a.sorn", false, 3, -1};
    Lexer* lexer = lex("x\n", options);
    EXPECT_EQ(lexer->options.error_context_amount, 3);
    EXPECT_EQ(lexer->options.maximum_amount_of_errors_to_print, -1);
}

TEST_F(LexerTest, ScanPrimitives) {
    Lexer* lexer = lex("ab");
    lexer->source_code.index = 0;
    lexer->source_code.position = {0, 1};
    EXPECT_TRUE(lexer_should_continue(lexer));
    EXPECT_EQ(lexer_peak(lexer), (std::pair<uint8_t, bool>{'a', true}));
    EXPECT_EQ(lexer_consume(lexer), 'a');
    EXPECT_EQ(lexer->source_code.position.column, 1);
    // The look-ahead shows the last byte too.
    EXPECT_EQ(lexer_peak(lexer), (std::pair<uint8_t, bool>{'b', true}));
    EXPECT_EQ(lexer_consume(lexer), 'b');
    EXPECT_FALSE(lexer_should_continue(lexer));
    EXPECT_EQ(lexer_peak(lexer), (std::pair<uint8_t, bool>{0, false}));

    Token number;
    number.value = 2.0;
    EXPECT_EQ(get_string_literal_value(number), "");
}

// The name and block-comment rules, called on their own as the scan's rules are: each reads
// what the scan reads, from the byte after the one just taken.
TEST_F(LexerTest, NameAndCommentRulesReadAsTheScanDoes) {
    for (std::string_view name : {"foo_1", "actor", "true", "false", "sornx", "x"}) {
        SCOPED_TRACE(name);
        std::string text = std::string(name) + " y\n";
        Lexer* scanned = lex(text);
        ASSERT_FALSE(scanned->tokens.empty());
        Lexer* lexer = lex(text);
        lexer->source_code.index = 1;
        lexer->source_code.position = {1, 1};
        Token token = lexer_lex_identifier(lexer);
        EXPECT_EQ(token.kind, scanned->tokens[0].kind);
        EXPECT_EQ(token.value, scanned->tokens[0].value);
        EXPECT_EQ(token.column, 1);
        EXPECT_EQ(lexer->source_code.index, static_cast<int64_t>(name.size()));
        EXPECT_EQ(lexer->source_code.position.column, static_cast<int64_t>(name.size()));
    }
    Lexer* lexer = lex("/* a /* b */ c */x\n");
    lexer->source_code.index = 2;
    lexer->source_code.position = {2, 1};
    lexer_lex_multi_line_comment(lexer);
    EXPECT_EQ(lexer->source_code.index, 17);
    EXPECT_EQ(lexer->source_code.position.column, 17);
}

TEST(LexerEnvironment, LexingBeforeInitialisationIsAFatalCheck) {
    EXPECT_EXIT(
        {
            std::pmr::monotonic_buffer_resource memory;
            deinitialize_environment();
            lexer_create("x\n", {}, &memory);
        },
        testing::ExitedWithCode(1),
        "lexer\\.cpp\\([0-9:]+\\) runtime assertion: Environment was not initialized\\. Call "
        "initialize_environment\\(\\) before any other quillow function\\.\n$");
}

// For each token, the text that ends at token_end_offset is its written form.
TEST_F(LexerTest, TokenEndOffsetOfEveryKind) {
    std::string text =
        "( ) { } [ ] < > - + * / = ! , . :\n"
        "-> += -= *= /= >= <= != ==\n"
        "name \"text\" \"\" \"two\nlines\" x #1aZ # $rainbow $true $false 12 1.5 1.2.3 true false\n"
        "if for then var actor sorn function enum jump exit join wait async\n"
        "\"open";
    const std::vector<std::string_view> written = {
        "(",      ")",    "{",     "}",        "[",     "]",
        "<",      ">",    "-",     "+",        "*",     "/",
        "=",      "!",    ",",     ".",        ":",     "->",
        "+=",     "-=",   "*=",    "/=",       ">=",    "<=",
        "!=",     "==",   "name",  "\"text\"", "\"\"",  "\"two\nlines\"",
        "x",      "#1aZ", "#",     "$rainbow", "$true", "$false",
        "12",     "1.5",  "1.2.3", "true",     "false", "if",
        "for",    "then", "var",   "actor",    "sorn",  "function",
        "enum",   "jump", "exit",  "join",     "wait",  "async",
        "\"open",
    };
    Lexer* lexer = lex(text);
    ASSERT_EQ(lexer->tokens.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(quoted(written[i]));
        int64_t end = token_end_offset(lexer->source_code, lexer->tokens[i]);
        ASSERT_GE(end, static_cast<int64_t>(written[i].size()));
        EXPECT_EQ(text.substr(static_cast<std::size_t>(end) - written[i].size(), written[i].size()),
                  written[i]);
    }

    // A quote as the last byte: the empty literal ends at the end of the text.
    std::string quote = "x \"";
    lexer = lex(quote);
    EXPECT_EQ(token_end_offset(lexer->source_code, lexer->tokens[1]), 3);
}

// The benchmark's scripts are realistic only if they are valid: each lexes and parses cleanly,
// and the same seed gives the same bytes.
TEST_F(LexerTest, GeneratedScriptsLexAndParseWithoutErrors) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::string script = quillow_bench::generate_script(100'000, seed);
        SCOPED_TRACE(seed);
        EXPECT_GE(script.size(), 100'000u);
        auto [lexer, ok] = lexer_create(script, {}, &memory);
        ASSERT_TRUE(ok) << render_errors(lexer);
        auto [parser, parsed] = parser_create(lexer, &memory);
        ASSERT_NE(parser, nullptr);
        EXPECT_TRUE(parsed);
        EXPECT_TRUE(parser->errors.empty());
    }
    EXPECT_EQ(quillow_bench::generate_script(50'000, 9), quillow_bench::generate_script(50'000, 9));
}

// Any byte sequence lexes, and what comes out holds the lexer's invariants; the report over it
// writes without fault.
TEST_F(LexerTest, RandomBytesLexWithoutFault) {
    std::mt19937 random(20240601);
    const std::string_view common = "ab_z09 .\"#$/*\n\t=<>-+!;\xc3\xa9\r";
    for (int round = 0; round < 3000; ++round) {
        std::size_t size = random() % 64;
        std::string text;
        for (std::size_t i = 0; i < size; ++i)
            text += random() % 4 == 0 ? static_cast<char>(random() % 256)
                                      : common[random() % common.size()];
        std::pmr::monotonic_buffer_resource round_memory;
        Lexer_Options options{nullptr, false, static_cast<int64_t>(random() % 3), -1};
        auto [lexer, ok] = lexer_create(text, options, &round_memory);
        SCOPED_TRACE(quoted(text));
        ASSERT_NE(lexer, nullptr);
        EXPECT_EQ(ok, lexer->errors.empty() && !text.empty());

        const auto& starts = lexer->source_code.line_starts;
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts[0], 0);
        for (std::size_t i = 1; i < starts.size(); ++i) {
            EXPECT_LT(starts[i - 1], starts[i]);
            EXPECT_LT(starts[i], static_cast<int64_t>(text.size()));
        }
        for (const Token& token : lexer->tokens) {
            EXPECT_NE(token.kind, Token_Kind::Invalid);
            ASSERT_GE(token.line, 1);
            ASSERT_LE(token.line, static_cast<int64_t>(starts.size()));
            int64_t at = starts[static_cast<std::size_t>(token.line - 1)] + token.column - 1;
            int64_t end = token_end_offset(lexer->source_code, token);
            EXPECT_LE(end, static_cast<int64_t>(text.size()));
            EXPECT_LE(at, end);
            EXPECT_GT(end, 0);
        }
        testing::internal::CaptureStdout();
        lexer_report_errors(lexer);
        testing::internal::GetCapturedStdout();
    }
}

}  // namespace
}  // namespace quillow
