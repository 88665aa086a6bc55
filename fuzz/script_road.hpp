// The whole road of one script through the library and the locale tool's pure walks, with the
// options that make the reports show the most. Shared by the fuzzer and the regression tests, so
// that a finding replays in the tests exactly as the fuzzer met it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory_resource>
#include <string_view>

#include "quillow/lexer/lexer.hpp"
#include "quillow/lexer/line_id.hpp"
#include "quillow/lexer/report.hpp"
#include "quillow/locale_generator/export.hpp"
#include "quillow/locale_generator/locale_generator.hpp"
#include "quillow/locale_generator/stamping.hpp"
#include "quillow/parser/parser.hpp"
#include "quillow/quillow.hpp"

namespace quillow_fuzz {

// What the road made, for a test to look at. Views into the memory given to run_script_road.
struct Road_Result {
    bool lexed = false;   // no lexical error: the parser ran
    bool parsed = false;  // the parser's flag
    bool stamped = false;
    std::pmr::string stamped_text;
    std::pmr::string json;
};

// A broken promise of the road: the input is kept by libFuzzer, which catches the abort.
inline void require(bool holds, const char* promise) {
    if (holds) return;
    quillow::flush_output();
    std::fprintf(stderr, "script road: %s\n", promise);
    std::abort();
}

struct Stamp_Pass {
    bool lexed = false;
    bool parsed = false;
    std::size_t sites = 0;
    std::size_t due = 0;
    bool stamped = false;
    std::pmr::string text;
    const quillow::Parser* parser = nullptr;
};

// Lexes and parses a script, reporting its errors, and stamps it where it lexed and the new IDs
// fit in eight digits.
inline Stamp_Pass stamp_pass(std::string_view script, std::pmr::memory_resource* memory) {
    namespace tool = quillow_locale_generator;
    Stamp_Pass pass{.text = std::pmr::string(memory)};
    quillow::Lexer_Options options{};
    options.filepath = "fuzz/script.sorn";
    options.error_context_amount = 2;
    options.maximum_amount_of_errors_to_print = -1;
    auto [lexer, lexer_ok] = quillow::lexer_create(script, options, memory);
    quillow::lexer_report_errors(lexer);
    // parser_create refuses a lexer with errors by a fatal check; an empty script has none and
    // goes on, as in the tool.
    if (!lexer->errors.empty()) return pass;
    pass.lexed = true;

    auto [parser, parser_ok] = quillow::parser_create(lexer, memory);
    require(parser != nullptr, "a parser is made");
    pass.parser = parser;
    pass.parsed = parser_ok;
    quillow::parser_report_errors(parser);

    tool::Id_Sites sites = tool::collect_id_sites(parser->statements, memory);
    uint64_t next_id = tool::get_next_line_id(lexer);
    pass.sites = sites.size();
    pass.due = static_cast<std::size_t>(std::count_if(
        sites.begin(), sites.end(), [](tool::Id_Site site) { return !site.has_line_id; }));
    // The tool stops by a fatal check where new IDs would need more than eight digits.
    if (pass.due == 0 || next_id + pass.due <= quillow::line_id_limit) {
        pass.text = tool::stamp_script(lexer->source_code.code, sites, next_id, memory);
        pass.stamped = true;
    }
    return pass;
}

inline Road_Result run_script_road(std::string_view script, std::pmr::memory_resource* memory) {
    namespace tool = quillow_locale_generator;
    if (!quillow::environment_was_initialized()) quillow::initialize_environment();
    Road_Result result{.stamped_text = std::pmr::string(memory), .json = std::pmr::string(memory)};

    Stamp_Pass first = stamp_pass(script, memory);
    result.lexed = first.lexed;
    result.parsed = first.parsed;
    if (!first.lexed) return result;

    // A stamped script reads back as the same declarations with every site holding an ID, so a
    // second run stamps nothing and writes the same text.
    if (first.stamped && first.sites > 0) {
        Stamp_Pass second = stamp_pass(first.text, memory);
        require(second.lexed, "a stamped script lexes");
        require(second.parsed == first.parsed, "a stamped script parses as the script did");
        require(second.sites == first.sites, "a stamped script has the same ID sites");
        require(second.due == 0, "a stamped script needs no further ID");
        require(second.text == first.text, "a second stamping changes nothing");
    }
    result.stamped = first.stamped;
    result.stamped_text = std::move(first.text);

    tool::Locale_Table table = tool::collect_locale_table(first.parser->statements, memory);
    auto [json, json_ok] = tool::locale_json(table, memory);
    require(json_ok, "the locale JSON is made");
    result.json = std::move(json);
    quillow::flush_output();
    return result;
}

}  // namespace quillow_fuzz
