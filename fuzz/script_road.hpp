// The whole road of one script through the library and the locale tool's pure walks, with the
// options that make the reports show the most. Shared by the fuzzer and the regression tests, so
// that a finding replays in the tests exactly as the fuzzer met it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <string_view>

#include "quillow/lexer/lexer.hpp"
#include "quillow/lexer/line_id.hpp"
#include "quillow/lexer/report.hpp"
#include "quillow/locale_generator/locale_generator.hpp"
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

inline Road_Result run_script_road(std::string_view script, std::pmr::memory_resource* memory) {
    namespace tool = quillow_locale_generator;
    if (!quillow::environment_was_initialized()) quillow::initialize_environment();
    Road_Result result{.stamped_text = std::pmr::string(memory), .json = std::pmr::string(memory)};

    quillow::Lexer_Options options{};
    options.filepath = "fuzz/script.sorn";
    options.error_context_amount = 2;
    options.maximum_amount_of_errors_to_print = -1;
    auto [lexer, lexer_ok] = quillow::lexer_create(script, options, memory);
    quillow::lexer_report_errors(lexer);
    // parser_create refuses a lexer with errors by a fatal check; an empty script has none and
    // goes on, as in the tool.
    if (!lexer->errors.empty()) return result;
    result.lexed = true;

    auto [parser, parser_ok] = quillow::parser_create(lexer, memory);
    quillow::temp_assert(parser != nullptr);
    result.parsed = parser_ok;
    quillow::parser_report_errors(parser);

    tool::Id_Sites sites = tool::collect_id_sites(parser->statements, memory);
    uint64_t next_id = tool::get_next_line_id(lexer->tokens);
    auto due = static_cast<uint64_t>(std::count_if(
        sites.begin(), sites.end(), [](tool::Id_Site site) { return !site.has_line_id; }));
    // The tool stops by a fatal check where new IDs would need more than eight digits.
    if (due == 0 || next_id + due <= quillow::line_id_limit) {
        result.stamped_text = tool::stamp_script(lexer->source_code.code, sites, next_id, memory);
        result.stamped = true;
    }

    tool::Locale_Table table = tool::collect_locale_table(parser->statements, memory);
    auto [json, json_ok] = tool::locale_json(table, memory);
    quillow::temp_assert(json_ok, "The locale JSON could not be made.");
    result.json = std::move(json);
    quillow::flush_output();
    return result;
}

}  // namespace quillow_fuzz
