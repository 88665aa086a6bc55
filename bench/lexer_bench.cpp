// Lexing speed, in MB/s of script (10^6 bytes a second).
//
// Two kinds of script, both made here: the "generated" ones of bench/script_generator.hpp at 1, 4
// and 16 MiB, and the scenes of bench/bigscene_generator.hpp at 16 and 64 MiB. Two kinds of
// memory: "warm" lexes into a buffer that an earlier run already touched,
// which measures the lexer itself; "cold" takes memory as the locale tool does, from a pool over a
// large-block resource made anew for every run, so every page of the token array is faulted in
// again. "minor_faults" counts the page faults of one run, which shows that the cold runs do fault
// their pages and the warm ones do not. A cold run may also wait for the kernel to gather huge
// pages, and a busy machine's memory traffic moves both settings: read the medians of repetitions,
//   build-bench/bench/lexer_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <malloc.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory_resource>
#include <string>
#include <vector>

#include "bench/bigscene_generator.hpp"
#include "bench/script_generator.hpp"
#include "quillow/lexer/lexer.hpp"
#include "quillow/locale_generator/large_block_resource.hpp"
#include "quillow/quillow.hpp"

namespace {

enum class Source { Generator, Bigscene };
enum class Memory { Warm, Cold };

// Each script is made once per process and kept for the benchmarks after.
const std::string& script_of(Source source, std::size_t mib) {
    static std::map<std::pair<Source, std::size_t>, std::string> scripts;
    auto [entry, made] = scripts.try_emplace({source, mib});
    if (made) {
        entry->second = source == Source::Generator ? quillow_bench::generate_script(mib << 20)
                                                    : quillow_bench::generate_bigscene(mib << 20);
    }
    return entry->second;
}

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void lex(benchmark::State& state, Source source, Memory kind) {
    const std::string& script = script_of(source, static_cast<std::size_t>(state.range(0)));
    quillow::initialize_environment();
    std::vector<std::byte> buffer;
    // Room for the lexer's memory, touched once before timing; every warm run reuses it.
    if (kind == Memory::Warm) buffer.assign(script.size() * 16 + (1 << 20), std::byte{1});
    std::size_t tokens = 0;
    long faults_before = minor_faults();
    for (auto _ : state) {
        std::pmr::monotonic_buffer_resource reused(buffer.data(), buffer.size());
        quillow_locale_generator::Large_Block_Resource large_blocks;
        std::pmr::unsynchronized_pool_resource tool(&large_blocks);
        std::pmr::memory_resource* memory =
            kind == Memory::Warm ? static_cast<std::pmr::memory_resource*>(&reused) : &tool;
        auto [lexer, ok] = quillow::lexer_create(script, {}, memory);
        if (!ok) state.SkipWithError("the script has lexical errors");
        benchmark::DoNotOptimize(lexer);
        tokens = lexer->tokens.size();
    }
    long faults = minor_faults() - faults_before;
    quillow::deinitialize_environment();

    auto bytes = static_cast<double>(script.size());
    state.counters["MB/s"] = benchmark::Counter(
        bytes / 1e6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes_per_token"] = bytes / static_cast<double>(tokens);
    state.counters["minor_faults"] =
        benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

void lexer_create_warm(benchmark::State& state) {
    lex(state, Source::Generator, Memory::Warm);
}
void lexer_create_cold(benchmark::State& state) {
    lex(state, Source::Generator, Memory::Cold);
}
void lexer_create_bigscene_warm(benchmark::State& state) {
    lex(state, Source::Bigscene, Memory::Warm);
}
void lexer_create_bigscene_cold(benchmark::State& state) {
    lex(state, Source::Bigscene, Memory::Cold);
}

}  // namespace

BENCHMARK(lexer_create_warm)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(lexer_create_cold)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(lexer_create_bigscene_warm)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(lexer_create_bigscene_cold)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// A fresh process maps every heap block of 128 KiB or more anew. Fixing the threshold there keeps
// glibc from raising it once such a block is freed, which would let the cold runs of small
// scripts reuse the pages of the run before.
int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
