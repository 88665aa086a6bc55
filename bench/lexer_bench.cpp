// Lexing speed on generated scripts of 1, 4 and 16 MiB, in bytes per second.
//
// Two settings: "warm" lexes into memory that an earlier run already touched, which measures the
// lexer itself; "cold" takes fresh memory from the heap each time, as a run of the tool does, and
// so also pays the kernel for the first touch of every page of the token array (for a large script
// the heap hands out newly mapped pages).
#include <benchmark/benchmark.h>

#include <memory_resource>
#include <vector>

#include "bench/script_generator.hpp"
#include "quillow/lexer/lexer.hpp"
#include "quillow/quillow.hpp"

namespace {

std::string script_of(const benchmark::State& state) {
    return quillow_bench::generate_script(static_cast<std::size_t>(state.range(0)) << 20);
}

void report(benchmark::State& state, const std::string& script, const quillow::Lexer* lexer) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
    state.counters["bytes_per_token"] =
        static_cast<double>(script.size()) / static_cast<double>(lexer->tokens.size());
}

void lexer_create_warm(benchmark::State& state) {
    std::string script = script_of(state);
    quillow::initialize_environment();
    // Room for the lexer's memory, touched once before timing; every run reuses it.
    std::vector<std::byte> buffer(script.size() * 16 + (1 << 20), std::byte{1});
    const quillow::Lexer* lexer = nullptr;
    for (auto _ : state) {
        std::pmr::monotonic_buffer_resource memory(buffer.data(), buffer.size());
        auto [made, ok] = quillow::lexer_create(script, {}, &memory);
        if (!ok) state.SkipWithError("the generated script has lexical errors");
        benchmark::DoNotOptimize(lexer = made);
    }
    report(state, script, lexer);
    quillow::deinitialize_environment();
}

void lexer_create_cold(benchmark::State& state) {
    std::string script = script_of(state);
    quillow::initialize_environment();
    std::size_t tokens = 0;
    double bytes_per_token = 0;
    for (auto _ : state) {
        std::pmr::monotonic_buffer_resource memory;
        auto [lexer, ok] = quillow::lexer_create(script, {}, &memory);
        if (!ok) state.SkipWithError("the generated script has lexical errors");
        benchmark::DoNotOptimize(lexer);
        tokens = lexer->tokens.size();
    }
    bytes_per_token = static_cast<double>(script.size()) / static_cast<double>(tokens);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
    state.counters["bytes_per_token"] = bytes_per_token;
    quillow::deinitialize_environment();
}

}  // namespace

BENCHMARK(lexer_create_warm)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(lexer_create_cold)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
