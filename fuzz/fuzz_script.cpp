// libFuzzer target: arbitrary bytes as the road's options, values and script, through the whole
// library road.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string_view>

#include "fuzz/script_road.hpp"

// The reports write to standard output for every input; a sink keeps the fuzzer's speed and its
// own output (on standard error) readable.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (sink >= 0) {
        ::dup2(sink, STDOUT_FILENO);
        ::close(sink);
    }
    quillow::initialize_environment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Everything the road allocates is released here, so LeakSanitizer sees no leak although the
    // library never frees its lexers and parsers.
    std::pmr::monotonic_buffer_resource memory;
    quillow_fuzz::run_script_road(std::string_view(reinterpret_cast<const char*>(data), size),
                                  &memory);
    return 0;
}
