// Parsing and reporting speed on generated scripts, in bytes of script per second.
//
// "lex_and_parse" runs the lexer and the parser over a clean script, as the tool does; "warm"
// reuses memory touched by an earlier run, "cold" takes fresh memory from the heap each time and so
// also pays for the first touch of every page, "as_the_tool" takes fresh memory as the tool does.
// The report benchmarks print every error of a script with an error planted in every fifth block,
// with two lines of context, to /dev/null.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "bench/script_generator.hpp"
#include "quillow/lexer/lexer.hpp"
#include "quillow/lexer/report.hpp"
#include "quillow/locale_generator/large_block_resource.hpp"
#include "quillow/parser/parser.hpp"
#include "quillow/quillow.hpp"

namespace {

std::string script_of(const benchmark::State& state) {
    return quillow_bench::generate_script(static_cast<std::size_t>(state.range(0)) << 20);
}

// Puts `line` after the first line of every `every`-th line that begins with `marker`.
std::string plant(std::string_view script, std::string_view marker, std::string_view line,
                  int every) {
    std::string planted;
    planted.reserve(script.size() + script.size() / 64);
    int seen = 0;
    for (std::size_t start = 0; start < script.size();) {
        std::size_t end = script.find('\n', start);
        end = end == std::string_view::npos ? script.size() : end + 1;
        std::string_view text = script.substr(start, end - start);
        planted += text;
        if (text.starts_with(marker) && ++seen % every == 0) planted += line;
        start = end;
    }
    return planted;
}

void report_speed(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void report_errors(benchmark::State& state, std::size_t errors) {
    state.counters["errors"] = static_cast<double>(errors);
    state.counters["errors_per_second"] = benchmark::Counter(
        static_cast<double>(errors), benchmark::Counter::kIsIterationInvariantRate);
}

enum class Memory { Warm, Cold, As_The_Tool };

void lex_and_parse(benchmark::State& state, Memory kind) {
    std::string script = script_of(state);
    quillow::initialize_environment();
    std::vector<std::byte> buffer;
    if (kind == Memory::Warm) buffer.assign(script.size() * 16 + (1 << 20), std::byte{1});
    for (auto _ : state) {
        std::pmr::monotonic_buffer_resource reused(buffer.data(), buffer.size());
        std::pmr::monotonic_buffer_resource fresh;
        // As the locale tool takes it: large blocks in huge pages.
        quillow_locale_generator::Large_Block_Resource large_blocks;
        std::pmr::unsynchronized_pool_resource tool(&large_blocks);
        std::pmr::memory_resource* memory = &tool;
        if (kind == Memory::Warm) memory = &reused;
        if (kind == Memory::Cold) memory = &fresh;
        auto [lexer, lexer_ok] = quillow::lexer_create(script, {}, memory);
        auto [parser, parser_ok] = quillow::parser_create(lexer, memory);
        if (!lexer_ok || !parser_ok) state.SkipWithError("the generated script has errors");
        benchmark::DoNotOptimize(parser);
    }
    report_speed(state, script.size());
    quillow::deinitialize_environment();
}

void lex_and_parse_warm(benchmark::State& state) {
    lex_and_parse(state, Memory::Warm);
}
void lex_and_parse_cold(benchmark::State& state) {
    lex_and_parse(state, Memory::Cold);
}
void lex_and_parse_as_the_tool(benchmark::State& state) {
    lex_and_parse(state, Memory::As_The_Tool);
}

// Only the report is timed: the lexer's and the parser's work is done once, before.
template <typename Report>
void time_report(benchmark::State& state, const std::string& script, std::size_t errors,
                 Report report) {
    for (auto _ : state) {
        report();
        quillow::flush_output();
    }
    report_speed(state, script.size());
    report_errors(state, errors);
    quillow::deinitialize_environment();
}

void lexer_report(benchmark::State& state) {
    // An unknown character in every fifth block.
    std::string script = plant(script_of(state), "sorn ", "    visits ~= 1\n", 5);
    quillow::initialize_environment();
    std::pmr::monotonic_buffer_resource memory;
    quillow::Lexer_Options options{.filepath = "scene.sorn",
                                   .error_context_amount = 2,
                                   .maximum_amount_of_errors_to_print = -1};
    auto [lexer, ok] = quillow::lexer_create(script, options, &memory);
    if (ok) state.SkipWithError("no lexical error was planted");
    time_report(state, script, lexer->errors.size(), [&] { quillow::lexer_report_errors(lexer); });
}

void parser_report(benchmark::State& state) {
    // An empty tag in every fifth block: a weak error, which drops the block and reads on.
    std::string script = plant(script_of(state), "sorn ", "    join \"\"\n", 5);
    quillow::initialize_environment();
    std::pmr::monotonic_buffer_resource memory;
    quillow::Lexer_Options options{.filepath = "scene.sorn", .error_context_amount = 2};
    auto [lexer, lexer_ok] = quillow::lexer_create(script, options, &memory);
    auto [parser, parser_ok] = quillow::parser_create(lexer, &memory);
    if (!lexer_ok || parser_ok) state.SkipWithError("no syntax error was planted");
    time_report(state, script, parser->errors.size(),
                [&] { quillow::parser_report_errors(parser); });
}

}  // namespace

BENCHMARK(lex_and_parse_warm)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(lex_and_parse_cold)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(lex_and_parse_as_the_tool)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(lexer_report)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(parser_report)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// The reports print to standard output, which goes to /dev/null; the table goes to standard error.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    benchmark::ConsoleReporter table(benchmark::ConsoleReporter::OO_Tabular);
    table.SetOutputStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();
    return 0;
}
