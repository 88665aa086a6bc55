// The locale tool's walks, its stamped text and its JSON, on scripts parsed by the library.
#include "quillow/locale_generator/locale_generator.hpp"
#include "quillow/locale_generator/export.hpp"
#include "quillow/locale_generator/stamping.hpp"

#include <gtest/gtest.h>

#include <list>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quillow/lexer/lexer.hpp"
#include "quillow/lexer/line_id.hpp"
#include "quillow/parser/parser.hpp"
#include "quillow/quillow.hpp"

namespace {

using namespace quillow_locale_generator;

// Fixture behind the script tests: GoogleTest builds a fresh one for each TEST_F, so the arena and
// the kept texts start empty and live until that test ends. The helpers chain the library's lexer
// and parser to the walks of the locale tool and hand back plain strings to compare.
class Locale_Generator : public testing::Test {
protected:
    // GoogleTest calls this before the first test of the suite, not before each one. The guard
    // skips initialisation when something else in the process has already done it.
    static void SetUpTestSuite() {
        if (!quillow::environment_was_initialized()) quillow::initialize_environment();
    }

    // The script must outlive the parser: callers pass literals.
    const quillow::Parser* parse(std::string_view script) {
        // A lexical error is reported with the script but does not stop the helper, so the caller
        // still gets a parser to work with.
        auto [lexer, lexer_ok] = quillow::lexer_create(script, {}, &memory);
        EXPECT_TRUE(lexer_ok) << "lexical error in:\n" << script;
        // The parser's own success flag is left unchecked, since scripts with syntax errors are
        // wanted too: the stamping test compares the recorded errors through error_lines instead.
        auto [parser, parser_ok] = quillow::parser_create(lexer, &memory);
        return parser;
    }

    // What a stamping run writes; the script itself when the walk finds no dialogue.
    std::string stamp(std::string_view script) {
        // The next free ID is read from the lexer, not from the statements. That is why #9 in a
        // declaration the parser dropped still pushes the next stamp to #a.
        const quillow::Parser* parser = parse(script);
        Id_Sites sites = collect_id_sites(parser->statements, &memory);
        // Returning here leaves a script without dialogue byte for byte as it was. stamp_script
        // would end it with a newline, as the case with a single "#4" and no final newline shows.
        if (sites.empty()) return std::string(script);
        return std::string(stamp_script(script, sites, get_next_line_id(parser->lexer), &memory));
    }

    // Collects the table from the parsed statements and writes it as JSON. Shared IDs found on the
    // way are ignored here; shared_id_warnings has its own test.
    std::string export_json(std::string_view script) {
        const quillow::Parser* parser = parse(script);
        auto [json, ok] =
            locale_json(collect_locale_table(parser->statements, &memory).table, &memory);
        EXPECT_TRUE(ok);
        return std::string(json);
    }

    // A text that lives as long as the test, for parsers made over it.
    std::string_view keep(std::string text) { return kept.emplace_back(std::move(text)); }

    // Backs the lexers, parsers, sites, tables and output made in a test. A monotonic resource
    // releases nothing before its own destruction, so pointers from parse() stay usable for the
    // whole test.
    std::pmr::monotonic_buffer_resource memory;
    // A list, because adding an element leaves the others where they are. In a vector, growth
    // would move the strings, and views into short ones, stored inside the string object itself,
    // would dangle.
    std::list<std::string> kept;
};

// The kind and the line of every recorded syntax error.
std::vector<std::pair<std::size_t, int64_t>> error_lines(const quillow::Parser* parser) {
    std::vector<std::pair<std::size_t, int64_t>> lines;
    for (const quillow::Parser_Error& error : parser->errors) {
        int64_t line = std::visit(
            [](const auto& e) -> int64_t {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, quillow::Parser_Error_Non_Expected_Token>)
                    return e.got.line;
                else if constexpr (std::is_same_v<E, std::monostate>)
                    return 0;
                else
                    return e.token.line;
            },
            error);
        // The variant index stands for the kind of error, so two parses compare equal when they
        // fail in the same ways on the same lines, even if the offending tokens sit at other
        // columns.
        lines.emplace_back(error.index(), line);
    }
    return lines;
}

// One script and the exact text stamping must make of it; the name shows up in failure messages.
struct Stamp_Case {
    const char* name;
    const char* script;
    const char* stamped;
};

// Digits run 0-9, a-z, A-Z, so #a is 10, #Z is 61 and 62 is written #10. New IDs count up from the
// largest one present: with #3 and #k (20) in a script, the next two are #l and #m. A stamp
// follows the dialogue's condition, if there is one, and precedes the option block. A space is
// added after it when a letter follows directly, as in "Yes"exit.
const Stamp_Case stamp_cases[] = {
    {"lines 3 and 5 get IDs 1 and 2",
     "sorn night {\n"
     "    // the keeper wakes\n"
     "    mira: \"Who's there?\"\n"
     "    wait 1\n"
     "    tom: \"Only the wind.\"\n"
     "}\n",
     "sorn night {\n"
     "    // the keeper wakes\n"
     "    mira: \"Who's there?\" #1\n"
     "    wait 1\n"
     "    tom: \"Only the wind.\" #2\n"
     "}\n"},
    {"after 9 come the digits a and b",
     "sorn s {\n    a: \"one\" #9\n    b: \"two\"\n    c: \"three\"\n}\n",
     "sorn s {\n    a: \"one\" #9\n    b: \"two\" #a\n    c: \"three\" #b\n}\n"},
    {"after 61 comes 10", "sorn s {\n    a: \"x\" #Z\n    b: \"y\"\n}\n",
     "sorn s {\n    a: \"x\" #Z\n    b: \"y\" #10\n}\n"},
    {"after 1 comes 2", "sorn s {\n    a: \"x\" #1\n    b: \"y\"\n}\n",
     "sorn s {\n    a: \"x\" #1\n    b: \"y\" #2\n}\n"},
    {"an option's ID counts",
     "sorn s {\n"
     "    a: \"Pick.\" #3 {\n"
     "        -> \"Left\" #k\n"
     "        -> \"Right\"\n"
     "    }\n"
     "    b: \"Done.\"\n"
     "}\n",
     "sorn s {\n"
     "    a: \"Pick.\" #3 {\n"
     "        -> \"Left\" #k\n"
     "        -> \"Right\" #l\n"
     "    }\n"
     "    b: \"Done.\" #m\n"
     "}\n"},
    {"an ID inside an if counts",
     "sorn s {\n    if lamp_lit {\n        a: \"Warm in here.\" #u\n    }\n    b: \"Cold.\"\n}\n",
     "sorn s {\n    if lamp_lit {\n        a: \"Warm in here.\" #u\n    }\n    b: \"Cold.\" "
     "#v\n}\n"},
    {"a lone # is an ID", "sorn s {\n    a: \"*cough*\" #\n    b: \"y\"\n}\n",
     "sorn s {\n    a: \"*cough*\" #\n    b: \"y\" #1\n}\n"},
    {"a # in a text or a comment is no ID",
     "sorn s {\n    a: \"Room #5\"\n    b: \"x\" // see #3\n}\n",
     "sorn s {\n    a: \"Room #5\" #1\n    b: \"x\" #2 // see #3\n}\n"},
    {"options on the lines after the {",
     "sorn s {\n"
     "    mira: \"Tea or coffee?\" {\n"
     "        -> \"Tea\"\n"
     "            mira: pour(1)\n"
     "        -> \"Coffee\"\n"
     "    }\n"
     "}\n",
     "sorn s {\n"
     "    mira: \"Tea or coffee?\" #1 {\n"
     "        -> \"Tea\" #2\n"
     "            mira: pour(1)\n"
     "        -> \"Coffee\" #3\n"
     "    }\n"
     "}\n"},
    {"options on the dialogue's line", "sorn s {\n    mira: \"Go?\" { -> \"Yes\" -> \"No\" }\n}\n",
     "sorn s {\n    mira: \"Go?\" #1 { -> \"Yes\" #2 -> \"No\" #3 }\n}\n"},
    {"a condition on the next line",
     "sorn s {\n    mira: \"Ready?\"\n        if ready {\n        -> \"Yes\"\n    }\n}\n",
     "sorn s {\n    mira: \"Ready?\"\n        if ready #1 {\n        -> \"Yes\" #2\n    }\n}\n"},
    {"two dialogues on one line", "sorn s {\n    a: \"x\" b: \"y\"\n}\n",
     "sorn s {\n    a: \"x\" #1 b: \"y\" #2\n}\n"},
    {"if blocks, if-then and ifs inside options",
     "sorn s {\n"
     "    if night then a: \"Stars.\"\n"
     "    b: \"Choose.\" {\n"
     "        -> \"Look\"\n"
     "            if clear {\n"
     "                a: \"So many.\"\n"
     "            }\n"
     "    }\n"
     "}\n",
     "sorn s {\n"
     "    if night then a: \"Stars.\" #1\n"
     "    b: \"Choose.\" #2 {\n"
     "        -> \"Look\" #3\n"
     "            if clear {\n"
     "                a: \"So many.\" #4\n"
     "            }\n"
     "    }\n"
     "}\n"},
    {"a literal over two lines", "sorn s {\n    a: \"first\nsecond\"\n    b: \"next\"\n}\n",
     "sorn s {\n    a: \"first\nsecond\" #1\n    b: \"next\" #2\n}\n"},
    {"several pieces and a condition",
     "sorn s {\n    a: \"Look, \" $rainbow \"colours!\" if x > 1\n}\n",
     "sorn s {\n    a: \"Look, \" $rainbow \"colours!\" if x > 1 #1\n}\n"},
    {"a letter right after the site", "sorn s {\n    a: \"Go?\" { -> \"Yes\"exit }\n}\n",
     "sorn s {\n    a: \"Go?\" #1 { -> \"Yes\" #2 exit }\n}\n"},
    {"no final newline", "sorn s { a: \"x\" }", "sorn s { a: \"x\" #1 }\n"},
    {"no stamp due, no final newline", "sorn s { a: \"x\" #4 }", "sorn s { a: \"x\" #4 }\n"},
    {"IDs of dropped declarations count",
     "sorn first {\n    a: \"kept\"\n}\nvar = 1\nsorn second {\n    b: \"dropped\" #9\n}\n",
     "sorn first {\n    a: \"kept\" #a\n}\nvar = 1\nsorn second {\n    b: \"dropped\" #9\n}\n"},
    {"no dialogue", "var x = 1\nsorn s { wait 1 }\n", "var x = 1\nsorn s { wait 1 }\n"},
};

// Each case also runs twice (the second run changes nothing) and parses back with the same errors
// and declarations, every dialogue and option now carrying an ID.
TEST_F(Locale_Generator, StampsEveryDialogueAndOptionAtItsIdSite) {
    for (const Stamp_Case& c : stamp_cases) {
        SCOPED_TRACE(c.name);
        std::string stamped = stamp(c.script);
        EXPECT_EQ(stamped, c.stamped);

        // The second parser works over this text, so it is put where it outlives the parser.
        std::string_view again = keep(stamped);
        EXPECT_EQ(stamp(again), stamped);
        const quillow::Parser* before = parse(c.script);
        const quillow::Parser* after = parse(again);
        // Stamps are put within existing lines, so the errors must keep their line numbers as well
        // as their kinds.
        EXPECT_EQ(error_lines(after), error_lines(before));
        // An equal count shows that the stamps made the parser neither drop nor gain a
        // declaration.
        EXPECT_EQ(after->statements.size(), before->statements.size());
        for (Id_Site site : collect_id_sites(after->statements, &memory))
            EXPECT_TRUE(site.has_line_id);
    }
}

// Pins the order of the walk: a dialogue, then its options, each followed by what is nested in it,
// then the next declaration. Sites that already have an ID are listed too, with the flag set, and
// a lone # sets it as well.
TEST_F(Locale_Generator, SitesComeInWalkOrderWithOrWithoutIds) {
    std::string_view script =
        "sorn s {\n"
        "    a: \"one\" #5 {\n"
        "        -> \"opt\"\n"
        "            b: \"inner\" #\n"
        "    }\n"
        "}\n"
        "sorn t { if x then c: \"two\" }\n";
    // Gives the offset just past a literal's closing quote. For "one" that is 9 bytes of first
    // line, 7 up to the quote and 5 for the literal: 21. The search finds the first match, so the
    // literals must differ.
    auto end_of = [&](std::string_view literal) {
        return static_cast<int64_t>(script.find(literal) + literal.size());
    };
    std::vector<std::pair<int64_t, bool>> seen;
    for (Id_Site site : collect_id_sites(parse(script)->statements, &memory))
        seen.emplace_back(site.offset, site.has_line_id);
    std::vector<std::pair<int64_t, bool>> expected = {{end_of("\"one\""), true},
                                                      {end_of("\"opt\""), false},
                                                      {end_of("\"inner\""), true},
                                                      {end_of("\"two\""), false}};
    EXPECT_EQ(seen, expected);
}

// Lexing is enough here, as the next ID depends on tokens alone.
TEST_F(Locale_Generator, NextLineIdIsOneAboveEveryDecodableIdToken) {
    auto next = [&](std::string_view text) {
        auto [lexer, ok] = quillow::lexer_create(text, {}, &memory);
        return get_next_line_id(lexer);
    };
    // Without any ID, counting starts at 1. A lone # gives the same result, so it acts as 0.
    EXPECT_EQ(next("a\n"), 1u);
    EXPECT_EQ(next("#\n"), 1u);
    // The largest ID decides, not the last or the count: #a is 10, so 11 is next.
    EXPECT_EQ(next("#5 #3 #a\n"), 11u);
    // Nine digits do not decode and so do not count.
    EXPECT_EQ(next("#123456789 #5\n"), 6u);
    // The largest eight-digit ID still yields a result, one above itself, which is the limit. The
    // refusal comes later, when a stamp with that number is due.
    EXPECT_EQ(next("#ZZZZZZZZ\n"), quillow::line_id_limit);
}

// The stamped script is streamed out as the walk goes, so a site may not lie behind the one before
// it, nor outside the script; each is a check of its own.
TEST_F(Locale_Generator, SitesOutOfOrderOrOutsideAreAFatalCheck) {
    // Offsets may repeat, and a site with an ID gets no stamp. From 7 on, " #7 " goes before a, "
    // #8 " between a and b, and " #9" at offset 2, the end of the text, which is still a valid
    // place.
    std::vector<Id_Site> in_order = {{0, false}, {1, true}, {1, false}, {2, false}};
    EXPECT_EQ(stamp_script("ab", in_order, 7, &memory), " #7 a #8 b #9\n");
    struct Refused {
        std::vector<Id_Site> sites;
        const char* message;
    };
    // For "ab" the valid offsets are 0 to 2, so 3 and -1 are outside. The last entry is also
    // behind its predecessor, yet the range message is expected, so the range has to be checked
    // before the order.
    const Refused refused[] = {
        {{{2, false}, {0, false}}, "ID site lies before the previous one\\."},
        {{{1, false}, {1, true}, {0, false}}, "ID site lies before the previous one\\."},
        {{{3, false}}, "ID site lies outside the script\\."},
        {{{1, false}, {-1, false}}, "ID site lies outside the script\\."},
    };
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run. The
    // message is a regular expression, hence the escaped dots, and the closing $ demands that
    // nothing is printed after it.
    for (const Refused& r : refused)
        EXPECT_EXIT(stamp_script("ab", r.sites, 7, &memory), testing::ExitedWithCode(1),
                    std::string("runtime assertion: ") + r.message + "\n$");
}

TEST_F(Locale_Generator, StampingPastEightDigitsIsAFatalCheck) {
    // Two stamps are due, so the starting number decides whether the second still fits into eight
    // digits.
    std::vector<Id_Site> sites = {{0, false}, {1, false}};
    // Starting at the limit minus 2 uses up the last two IDs exactly, which shows that the largest
    // one can still be given out.
    EXPECT_EQ(stamp_script("ab", sites, quillow::line_id_limit - 2, &memory),
              " #ZZZZZZZY a #ZZZZZZZZ b\n");
    // One higher, the first site takes #ZZZZZZZZ and the second would need the limit itself, so
    // the whole run must end rather than write a ninth digit.
    EXPECT_EXIT(stamp_script("ab", sites, quillow::line_id_limit - 1, &memory),
                testing::ExitedWithCode(1),
                "runtime assertion: Line IDs are exhausted: a new ID would need more than eight "
                "digits\\.\n$");
}

TEST_F(Locale_Generator, ExportsEveryIdOnceInOrderOfId) {
    // The IDs are out of order and spread from 1 to the largest possible. #6 stands on a dialogue
    // and on its option, and two texts must stay out of the export: the one without an ID and the
    // one with a lone #.
    const char* script =
        "sorn s {\n"
        "    a: \"Later\" #9\n"
        "    a: \"Hello\" #1\n"
        "    b: \"No ID\" {\n"
        "        -> \"Option of a dialogue without ID\" #2\n"
        "    }\n"
        "    if x { c: \"Inside an if\" #3 }\n"
        "    if y then c: \"After then\" #4\n"
        "    d: $rainbow \"Colours\" #5\n"
        "    e: \"Dialogue\" #6 {\n"
        "        -> \"Option\" #6\n"
        "            f: \"Nested\" #7\n"
        "        -> \"Bare\" #\n"
        "    }\n"
        "    g: \"Largest\" #ZZZZZZZZ\n"
        "}\n";
    // Keys are the IDs as decimal numbers in rising numeric order, so #ZZZZZZZZ becomes 62^8 - 1 =
    // 218340105584895. For #6 the option's text remains because it is met after the dialogue's,
    // and $rainbow turns into a [rainbow] prefix.
    EXPECT_EQ(export_json(script),
              "{\n"
              "\t\"1\": \"Hello\",\n"
              "\t\"2\": \"Option of a dialogue without ID\",\n"
              "\t\"3\": \"Inside an if\",\n"
              "\t\"4\": \"After then\",\n"
              "\t\"5\": \"[rainbow]Colours\",\n"
              "\t\"6\": \"Option\",\n"
              "\t\"7\": \"Nested\",\n"
              "\t\"9\": \"Later\",\n"
              "\t\"218340105584895\": \"Largest\"\n"
              "}");
}

TEST_F(Locale_Generator, EmptyTableIsBracesAroundABlankLine) {
    // With no entries, the newline after the opening brace and the one before the closing brace
    // meet, which leaves the blank line.
    auto [json, ok] = locale_json(Locale_Table(&memory), &memory);
    EXPECT_TRUE(ok);
    EXPECT_EQ(json, "{\n\n}");
    // Dialogue without an ID adds no entry, so the script exports the same text as an empty table.
    EXPECT_EQ(export_json("sorn s { a: \"no id\" }\n"), "{\n\n}");
}

// IDs that lie close together are placed by ID rather than sorted; of a repeated ID the text met
// last stays either way, and IDs that already increase are kept as they come.
TEST_F(Locale_Generator, OrdersCloseAndIncreasingIdsAlike) {
    // The IDs arrive as 3, 1, 2, 1, 5. "A" replaces "a" under 1, and the unused 4 leaves no trace
    // in the output.
    EXPECT_EQ(
        export_json("sorn s { a: \"c\" #3 a: \"a\" #1 a: \"b\" #2 a: \"A\" #1 a: \"e\" #5 }\n"),
        "{\n\t\"1\": \"A\",\n\t\"2\": \"b\",\n\t\"3\": \"c\",\n\t\"5\": \"e\"\n}");
    // Two equal IDs in a row are not an increase, so they must still shrink to one entry.
    EXPECT_EQ(export_json("sorn s { a: \"x\" #4 a: \"y\" #4 }\n"), "{\n\t\"4\": \"y\"\n}");
    EXPECT_EQ(export_json("sorn s { a: \"x\" #1 a: \"y\" #a a: \"z\" #Z }\n"),
              "{\n\t\"1\": \"x\",\n\t\"10\": \"y\",\n\t\"61\": \"z\"\n}");
}

// One script and the full warning text expected for it; an empty text means that no ID is shared.
struct Shared_Id_Case {
    const char* name;
    const char* script;
    const char* warnings;
};

// Each way of ordering the table finds the IDs met more than once, and the lines named are the
// lexer's lines on which each ID stands.
const Shared_Id_Case shared_id_cases[] = {
    {"placed by ID",
     "sorn s {\n    a: \"x\" #2\n    a: \"y\" #1\n    a: \"z\" #2\n    a: \"w\" #2\n}\n",
     "Line ID #2 is shared by lines 2, 4 and 5; the locale keeps the text of line 5.\n"},
    {"sorted", "sorn s {\n    a: \"x\" #Z\n    a: \"far\" #ZZZZZZZZ\n    a: \"y\" #Z\n}\n",
     "Line ID #Z is shared by lines 2 and 4; the locale keeps the text of line 4.\n"},
    {"none, increasing", "sorn s { a: \"x\" #1 a: \"y\" #2 { -> \"z\" #3 } }\n", ""},
    {"none, placed by ID", "sorn s { a: \"x\" #2 a: \"y\" #1 }\n", ""},
    {"none, sorted", "sorn s { a: \"x\" #ZZZZZZZZ a: \"y\" #1 }\n", ""},
    {"a literal over two lines counts as one",
     "sorn s {\n    a: \"one\ntwo\" #5 {\n        -> \"opt\" #5\n    }\n}\n",
     "Line ID #5 is shared by lines 2 and 3; the locale keeps the text of line 3.\n"},
    {"the ID after a condition on the next line",
     "sorn s {\n    a: \"x\" #1\n    a: \"y\"\n        if ok #1\n}\n",
     "Line ID #1 is shared by lines 2 and 4; the locale keeps the text of line 4.\n"},
    {"an ID on a line of its own, after a comment",
     "sorn s {\n    a: \"x\" if a >\n        1 // see #9\n\n        #1\n    a: \"y\" #1\n}\n",
     "Line ID #1 is shared by lines 5 and 6; the locale keeps the text of line 6.\n"},
};

TEST_F(Locale_Generator, NamesEachSharedIdOnceWithTheLinesThatCarryIt) {
    for (const Shared_Id_Case& c : shared_id_cases) {
        SCOPED_TRACE(c.name);
        const quillow::Parser* parser = parse(c.script);
        // The walk that fills the table also gathers the shared IDs. The warnings are then built
        // from those IDs, the statements and the lexer, without the table.
        Collected_Locale collected = collect_locale_table(parser->statements, &memory);
        EXPECT_EQ(
            shared_id_warnings(parser->statements, *parser->lexer, collected.shared_ids, &memory),
            c.warnings);
    }
}

// Views instead of C strings, because one text starts with a zero byte and would otherwise be cut
// to nothing.
struct Json_Case {
    std::string_view text;
    // The expected value with its quotes, but without key and braces. Characters above U+00FF are
    // escaped, those beyond U+FFFF as a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
    // upper ten bits give d83d and whose lower ten give de00.
    std::string_view json;
};

// Expected texts hold the UTF-8 bytes of "é", "ÿ" and the like where the character itself is
// written, and the escapes as JSON spells them.
const Json_Case json_cases[] = {
    {"Hello, world", R"("Hello, world")"},
    {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
    {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
    {std::string_view("\x00\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
    {"~\x7f", R"("~\u007f")"},
    {"caf\xc3\xa9", "\"café\""},
    {"\xc2\xa0\xc2\xa1\xc2\xad\xc3\xbf", "\"\\u00a0¡\\u00adÿ\""},
    {"\xce\xa9 \xe2\x82\xac \xef\xbf\xbf", R"("\u03a9 \u20ac \uffff")"},
    {"\xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf", R"("\ud83d\ude00 \udbff\udfff")"},
    {"[rainbow]Hi", R"("[rainbow]Hi")"},
    // Bytes outside well-formed UTF-8 are read one by one as Latin-1.
    {"\x80", R"("\u0080")"},
    {"\xff", "\"ÿ\""},
    {"\xc0\x80", "\"À\\u0080\""},                        // overlong
    {"\xe0\x80\x80", "\"à\\u0080\\u0080\""},             // overlong
    {"\xed\xa0\x80", "\"í\\u00a0\\u0080\""},             // surrogate
    {"\xf4\x90\x80\x80", "\"ô\\u0090\\u0080\\u0080\""},  // above U+10FFFF
    {"\xe2\x82", "\"â\\u0082\""},                        // cut short
    {"\xe2\x82x", "\"â\\u0082x\""},                      // cut short
    {"caf\xc3", "\"cafÃ\""},                             // cut short
    // Plain runs are found eight bytes at a time: a byte to escape at each place of a word.
    {"abcdefgh\"jklmnop\x1fq", R"("abcdefgh\"jklmnop\u001fq")"},
    {"abcdefg\\ijklmno\x7f", R"("abcdefg\\ijklmno\u007f")"},
    {"abcdefg\xff"
     "abcdefg\x01",
     "\"abcdefgÿabcdefg\\u0001\""},
    {"\x20\x7e\x20\x7e\x20\x7e\x20\x7e\x21\x7d", R"(" ~ ~ ~ ~!}")"},
};

TEST_F(Locale_Generator, WritesTextsByTheEscapingTable) {
    for (const Json_Case& c : json_cases) {
        // A table of one entry, built directly, so the bytes reach the writer without passing
        // through the lexer, and invalid UTF-8 can be tested.
        Locale_Table table({{1, c.text}}, &memory);
        auto [json, ok] = locale_json(table, &memory);
        EXPECT_TRUE(ok);
        // PrintToString escapes unprintable bytes, which keeps the failure message readable for
        // control characters and broken UTF-8.
        EXPECT_EQ(std::string(json), "{\n\t\"1\": " + std::string(c.json) + "\n}")
            << "for the bytes of " << testing::PrintToString(std::string(c.text));
    }
}

// The JSON text is made through a bounded buffer: texts and escapes across its edges come out
// whole.
TEST_F(Locale_Generator, WritesTextsLongerThanItsBuffer) {
    std::string text;
    std::string json = "\"";
    // Each round adds 5 bytes of text and 10 of expected JSON, so the input comes to 150,000 bytes
    // and the output to about twice that. Plain letters, a two-byte character and a quote take
    // turns, which puts different kinds of output near the buffer's edges.
    for (int i = 0; i < 30000; ++i) {
        text += "ab\xce\xa9\"";
        json += "ab\\u03a9\\\"";
    }
    json += "\"";
    // The short second entry shows that the separator, the next key and the closing brace still
    // come out properly after the long text.
    Locale_Table table({{7, text}, {9, "x"}}, &memory);
    auto [out, ok] = locale_json(table, &memory);
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::string(out), "{\n\t\"7\": " + json + ",\n\t\"9\": \"x\"\n}");
}

// Needs neither a script nor the arena, so it does without the fixture.
TEST(Outcome_Name, NamesCommonFailuresAndErrnoNamesOtherwise) {
    auto name = [](int value) {
        // In the generic category the values are errno numbers, so the constants below can be
        // passed as they are.
        return outcome_name(std::error_code(value, std::generic_category()));
    };
    // A default-constructed error_code means success, which has the name "nil".
    EXPECT_EQ(outcome_name({}), "nil");
    // Both permission errors share one name, so the original errno cannot be told from it.
    EXPECT_EQ(name(EACCES), "Permission_Denied");
    EXPECT_EQ(name(EPERM), "Permission_Denied");
    EXPECT_EQ(name(ENOENT), "Not_Exist");
    EXPECT_EQ(name(EEXIST), "Exist");
    EXPECT_EQ(name(ETIMEDOUT), "Timeout");
    EXPECT_EQ(name(EPIPE), "Broken_Pipe");
    EXPECT_EQ(name(EBADF), "Invalid_File");
    EXPECT_EQ(name(ENOMEM), "Out_Of_Memory");
    EXPECT_EQ(name(ENOSYS), "Unsupported");
    // Codes without a common name fall back to the spelling of the errno constant.
    EXPECT_EQ(name(ENOTDIR), "ENOTDIR");
    EXPECT_EQ(name(ELOOP), "ELOOP");
}

}  // namespace
