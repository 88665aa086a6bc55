// Writes a generated script of about the given size to a file:
//
//   generate_script <mebibytes> <file> [seed]
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "bench/script_generator.hpp"

namespace {

bool parse_number(std::string_view text, uint32_t* value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t mebibytes = 0;
    uint32_t seed = 1;
    if ((argc != 3 && argc != 4) || !parse_number(argv[1], &mebibytes) ||
        (argc == 4 && !parse_number(argv[3], &seed))) {
        std::fputs("usage: generate_script <mebibytes> <file> [seed]\n", stderr);
        return 2;
    }
    std::string script = quillow_bench::generate_script(std::size_t{mebibytes} << 20, seed);
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file.write(script.data(), static_cast<std::streamsize>(script.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "generate_script: could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
