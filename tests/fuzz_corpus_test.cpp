// Replays the fuzzer's seed corpus and every input it ever found a fault with through the same
// road the fuzzer takes, with its promises checked, so the tests catch a fault that returns.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory_resource>
#include <string>
#include <vector>

#include "fuzz/script_road.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs_in(const fs::path& directory) {
    std::vector<fs::path> inputs;
    if (!fs::is_directory(directory)) return inputs;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The reports of the road print to standard output; they go to /dev/null while it runs.
quillow_fuzz::Road_Result run_quietly(const std::string& script,
                                      std::pmr::memory_resource* memory) {
    std::fflush(stdout);
    int saved = ::dup(STDOUT_FILENO);
    int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(sink, STDOUT_FILENO);
    ::close(sink);
    quillow_fuzz::Road_Result result = quillow_fuzz::run_script_road(script, memory);
    quillow::flush_output();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    return result;
}

TEST(FuzzCorpus, EveryInputTakesTheWholeRoad) {
    const fs::path source = QUILLOW_SOURCE_DIR;
    std::vector<fs::path> inputs = inputs_in(source / "fuzz" / "corpus");
    for (const fs::path& found : inputs_in(source / "tests" / "fixtures" / "fuzz"))
        inputs.push_back(found);
    ASSERT_FALSE(inputs.empty());
    int stamped = 0;
    std::size_t numbers_read_back = 0;
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        std::pmr::monotonic_buffer_resource memory;
        quillow_fuzz::Road_Result result = run_quietly(read_file(input), &memory);
        if (result.stamped) ++stamped;
        numbers_read_back += result.numbers_read_back;
    }
    // The seeds are mostly sound scripts: the road must reach the stamping for them; some build
    // values whose printed numbers are read back.
    EXPECT_GT(stamped, 0);
    EXPECT_GT(numbers_read_back, 0u);
}

}  // namespace
