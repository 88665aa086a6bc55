// The whole road of one input through the library and the locale tool's pure walks. Shared by
// the fuzzer and the regression tests, so that a finding replays in the tests exactly as the
// fuzzer met it.
//
// An input is a header of four bytes, a value program and a script. The header's bytes choose:
//   byte 0 % 8  the lexer's context count: 0, 1, 2, 0-31, -1, the least int64, the largest, 2^40
//   byte 1 % 4  the error limit: -1 (all), 0, 0-63, the least int64
//   byte 2 % 8  the path: relative, empty, none or odd, each as given or made absolute
//   byte 3      how many of the following bytes are the value program (value_road.hpp)
// The tool's file handling (reading, rewriting and saving files) is not on the road.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory_resource>
#include <span>
#include <string_view>
#include <variant>

#include "fuzz/value_road.hpp"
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
    std::size_t numbers_read_back = 0;  // numbers that print wrote and the road read back
};

// The parts of an input, as its header lays them out.
struct Road_Input {
    quillow::Lexer_Options options;
    std::string_view value_program;
    std::string_view script;
};

constexpr std::size_t header_size = 4;

inline Road_Input read_road_input(std::string_view input) {
    constexpr int64_t least = std::numeric_limits<int64_t>::min();
    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    constexpr const char* paths[] = {"fuzz/script.sorn", "", nullptr, "../a b/./\xc3\xbc.sorn"};
    std::array<uint8_t, header_size> header{};
    for (std::size_t i = 0; i < header_size && i < input.size(); ++i)
        header[i] = static_cast<uint8_t>(input[i]);
    input.remove_prefix(std::min(header_size, input.size()));

    Road_Input road;
    const int64_t contexts[] = {0, 1, 2, header[0] >> 3, -1, least, largest, int64_t{1} << 40};
    road.options.error_context_amount = contexts[header[0] % 8];
    const int64_t limits[] = {-1, 0, header[1] >> 2, least};
    road.options.maximum_amount_of_errors_to_print = limits[header[1] % 4];
    road.options.absolute_filepath = (header[2] & 1) != 0;
    road.options.filepath = paths[(header[2] >> 1) % 4];
    std::size_t program_size = std::min<std::size_t>(header[3], input.size());
    road.value_program = input.substr(0, program_size);
    road.script = input.substr(program_size);
    return road;
}

inline bool holds_failed_statement(const quillow::Statement_Sorn& statement);

inline bool holds_failed_statement(std::span<const quillow::Statement_Sorn> statements) {
    return std::any_of(statements.begin(), statements.end(),
                       [](const quillow::Statement_Sorn& s) { return holds_failed_statement(s); });
}

// A failed statement is one without a variant; it can stand in any block, also one nested in
// an option or behind "then".
inline bool holds_failed_statement(const quillow::Statement_Sorn& statement) {
    const auto& node = statement.statement;
    if (std::holds_alternative<std::monostate>(node)) return true;
    if (const auto* dialogue = std::get_if<quillow::AST_Node_Statement_Sorn_Dialogue>(&node))
        return std::any_of(
            dialogue->options.begin(), dialogue->options.end(),
            [](const auto& option) { return holds_failed_statement(option.statements); });
    if (const auto* block = std::get_if<quillow::AST_Node_Statement_If>(&node))
        return holds_failed_statement(block->statements);
    if (const auto* if_then = std::get_if<quillow::AST_Node_Statement_If_Then>(&node))
        return if_then->statement != nullptr && holds_failed_statement(*if_then->statement);
    return false;
}

// Whether the kept declarations hold a failed declaration or statement anywhere. Every failure
// records an error, so a parse whose flag is set holds none.
inline bool holds_failure(const quillow::Parser* parser) {
    for (const quillow::AST_Node_Declaration& declaration : parser->statements) {
        if (std::holds_alternative<std::monostate>(declaration)) return true;
        const auto* sorn = std::get_if<quillow::AST_Node_Assignment_Sorn>(&declaration);
        if (sorn != nullptr && holds_failed_statement(sorn->statements)) return true;
    }
    return false;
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
inline Stamp_Pass stamp_pass(std::string_view script, const quillow::Lexer_Options& options,
                             std::pmr::memory_resource* memory) {
    namespace tool = quillow_locale_generator;
    Stamp_Pass pass{.text = std::pmr::string(memory)};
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
    require(!parser_ok || !holds_failure(parser), "a parse without errors keeps no failure");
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

inline Road_Result run_script_road(std::string_view input, std::pmr::memory_resource* memory) {
    namespace tool = quillow_locale_generator;
    if (!quillow::environment_was_initialized()) quillow::initialize_environment();
    Road_Result result{.stamped_text = std::pmr::string(memory), .json = std::pmr::string(memory)};
    Road_Input road = read_road_input(input);
    result.numbers_read_back = run_value_road(road.value_program, memory);

    Stamp_Pass first = stamp_pass(road.script, road.options, memory);
    result.lexed = first.lexed;
    result.parsed = first.parsed;
    if (!first.lexed) return result;

    // A stamped script reads back as the same declarations with every site holding an ID, so a
    // second run stamps nothing and writes the same text.
    if (first.stamped && first.sites > 0) {
        Stamp_Pass second = stamp_pass(first.text, road.options, memory);
        require(second.lexed, "a stamped script lexes");
        require(second.parsed == first.parsed, "a stamped script parses as the script did");
        require(second.sites == first.sites, "a stamped script has the same ID sites");
        require(second.due == 0, "a stamped script needs no further ID");
        require(second.text == first.text, "a second stamping changes nothing");
    }
    result.stamped = first.stamped;
    result.stamped_text = std::move(first.text);

    tool::Locale_Table table = tool::collect_locale_table(first.parser->statements, memory).table;
    auto [json, json_ok] = tool::locale_json(table, memory);
    require(json_ok, "the locale JSON is made");
    result.json = std::move(json);
    quillow::flush_output();
    return result;
}

}  // namespace quillow_fuzz
