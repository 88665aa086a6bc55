// Parsing and reporting speed on generated scripts, in MB (10^6 bytes) of script per second.
//
// "lex_and_parse" runs the lexer and the parser over a clean script, as the tool does: "warm"
// reuses memory touched by an earlier run, so it measures the code; "cold" takes memory as the
// tool does (a pool over large mappings) and fresh from the kernel every time, so it also pays
// for the first touch of every page; its "minor_faults" counter shows that it is fresh. "parse"
// times the parser alone on warm memory, the script lexed once before. The report benchmarks
// print every error of a script with an error planted in every fifth block, with two lines of
// context, to /dev/null.
//
// Scripts are made by the project's two generators, the argument being the size in MiB: the
// "generated" ones of bench/script_generator.hpp, and under ".../bigscene" the scenes of
// bench/bigscene_generator.hpp. Script files named after "--" on the command line are measured as
// well, under their file names.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bigscene_generator.hpp"
#include "bench/script_generator.hpp"
#include "quillow/lexer/lexer.hpp"
#include "quillow/lexer/report.hpp"
#include "quillow/locale_generator/large_block_resource.hpp"
#include "quillow/parser/parser.hpp"
#include "quillow/quillow.hpp"

namespace {

std::string generated_script(const benchmark::State& state) {
    return quillow_bench::generate_script(static_cast<std::size_t>(state.range(0)) << 20);
}

std::string bigscene_script(const benchmark::State& state) {
    return quillow_bench::generate_bigscene(static_cast<std::size_t>(state.range(0)) << 20);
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
    state.counters["MB"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(bytes) / 1e6,
        benchmark::Counter::kIsRate);
}

void report_errors(benchmark::State& state, std::size_t errors) {
    state.counters["errors"] = static_cast<double>(errors);
    state.counters["errors_per_second"] = benchmark::Counter(
        static_cast<double>(errors), benchmark::Counter::kIsIterationInvariantRate);
}

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void check_clean(benchmark::State& state, bool lexer_ok, bool parser_ok) {
    if (!lexer_ok || !parser_ok) state.SkipWithError("the script has errors");
}

void lex_and_parse_warm(benchmark::State& state, const std::string& script) {
    quillow::initialize_environment();
    std::vector<std::byte> buffer(script.size() * 16 + (1 << 20), std::byte{1});
    for (auto _ : state) {
        std::pmr::monotonic_buffer_resource reused(buffer.data(), buffer.size());
        auto [lexer, lexer_ok] = quillow::lexer_create(script, {}, &reused);
        auto [parser, parser_ok] = quillow::parser_create(lexer, &reused);
        check_clean(state, lexer_ok, parser_ok);
        benchmark::DoNotOptimize(parser);
    }
    report_speed(state, script.size());
    quillow::deinitialize_environment();
}

// The heap keeps what is freed and hands it out again, already touched: here it gives every
// mapping back at once, and takes no large block from its own free lists, so that each run meets
// fresh pages as a run of the tool does.
void lex_and_parse_cold(benchmark::State& state, const std::string& script) {
    quillow::initialize_environment();
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    mallopt(M_TRIM_THRESHOLD, 0);
    long faults = 0;
    for (auto _ : state) {
        long before = minor_faults();
        {
            quillow_locale_generator::Large_Block_Resource large_blocks;
            std::pmr::unsynchronized_pool_resource tool(&large_blocks);
            auto [lexer, lexer_ok] = quillow::lexer_create(script, {}, &tool);
            auto [parser, parser_ok] = quillow::parser_create(lexer, &tool);
            check_clean(state, lexer_ok, parser_ok);
            benchmark::DoNotOptimize(parser);
            faults += minor_faults() - before;
            state.PauseTiming();
        }
        malloc_trim(0);
        state.ResumeTiming();
    }
    report_speed(state, script.size());
    state.counters["minor_faults"] =
        benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
    quillow::deinitialize_environment();
}

void parse_warm(benchmark::State& state, const std::string& script) {
    quillow::initialize_environment();
    std::pmr::monotonic_buffer_resource lexer_memory;
    auto [lexer, lexer_ok] = quillow::lexer_create(script, {}, &lexer_memory);
    std::vector<std::byte> buffer(script.size() * 12 + (1 << 20), std::byte{1});
    for (auto _ : state) {
        std::pmr::monotonic_buffer_resource reused(buffer.data(), buffer.size());
        auto [parser, parser_ok] = quillow::parser_create(lexer, &reused);
        check_clean(state, lexer_ok, parser_ok);
        benchmark::DoNotOptimize(parser);
    }
    report_speed(state, script.size());
    quillow::deinitialize_environment();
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
    std::string script = plant(generated_script(state), "sorn ", "    visits ~= 1\n", 5);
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
    std::string script = plant(generated_script(state), "sorn ", "    join \"\"\n", 5);
    quillow::initialize_environment();
    std::pmr::monotonic_buffer_resource memory;
    quillow::Lexer_Options options{.filepath = "scene.sorn", .error_context_amount = 2};
    auto [lexer, lexer_ok] = quillow::lexer_create(script, options, &memory);
    auto [parser, parser_ok] = quillow::parser_create(lexer, &memory);
    if (!lexer_ok || parser_ok) state.SkipWithError("no syntax error was planted");
    time_report(state, script, parser->errors.size(),
                [&] { quillow::parser_report_errors(parser); });
}

using Script_Benchmark = void (*)(benchmark::State&, const std::string&);

struct Named_Benchmark {
    const char* name;
    Script_Benchmark run;
};

constexpr Named_Benchmark script_benchmarks[] = {
    {"lex_and_parse_warm", lex_and_parse_warm},
    {"lex_and_parse_cold", lex_and_parse_cold},
    {"parse_warm", parse_warm},
};

void register_generated(const Named_Benchmark& benchmark) {
    benchmark::RegisterBenchmark(
        benchmark.name,
        [run = benchmark.run](benchmark::State& state) { run(state, generated_script(state)); })
        ->Arg(1)
        ->Arg(4)
        ->Arg(16)
        ->Arg(64)
        ->Unit(benchmark::kMillisecond);
}

void register_bigscene(const Named_Benchmark& benchmark) {
    std::string name = std::string(benchmark.name) + "/bigscene";
    benchmark::RegisterBenchmark(
        name.c_str(),
        [run = benchmark.run](benchmark::State& state) { run(state, bigscene_script(state)); })
        ->Arg(16)
        ->Arg(64)
        ->Unit(benchmark::kMillisecond);
}

// The file is read once, when its first benchmark runs, and kept for the others.
void register_file(const Named_Benchmark& benchmark, const std::string& path) {
    std::string name = std::string(benchmark.name) + "/" + path.substr(path.rfind('/') + 1);
    benchmark::RegisterBenchmark(name.c_str(), [run = benchmark.run,
                                                path](benchmark::State& state) {
        std::ifstream file(path, std::ios::binary);
        std::string script{std::istreambuf_iterator<char>(file), {}};
        if (!file) state.SkipWithError("the script cannot be read");
        run(state, script);
    })->Unit(benchmark::kMillisecond);
}

}  // namespace

// The reports print to standard output, which goes to /dev/null; the table goes to standard error.
int main(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") != 0) continue;
        files.assign(argv + i + 1, argv + argc);
        argc = i;
        break;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (const Named_Benchmark& benchmark : script_benchmarks) {
        register_generated(benchmark);
        register_bigscene(benchmark);
        for (const std::string& file : files)
            register_file(benchmark, file);
    }
    benchmark::RegisterBenchmark("lexer_report", lexer_report)
        ->Arg(1)
        ->Arg(16)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("parser_report", parser_report)
        ->Arg(1)
        ->Arg(16)
        ->Unit(benchmark::kMillisecond);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    benchmark::ConsoleReporter table(benchmark::ConsoleReporter::OO_Tabular);
    table.SetOutputStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();
    return 0;
}
