// Writes a script of about the given size to a file, in one of the benchmarks' two shapes: the
// "generated" scripts of bench/script_generator.hpp (the default) or the scenes of
// bench/bigscene_generator.hpp.
//
//   generate_script [--shape generated|bigscene] <mebibytes> <file> [seed]
#include <charconv>
#include <cstdio>
#include <fstream>
#include <new>
#include <string_view>

#include "bench/bigscene_generator.hpp"
#include "bench/script_generator.hpp"

namespace {

bool parse_number(std::string_view text, uint32_t* value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
    std::string_view shape = "generated";
    if (argc >= 3 && std::string_view(argv[1]) == "--shape") {
        shape = argv[2];
        argv += 2;
        argc -= 2;
    }
    uint32_t mebibytes = 0;
    uint32_t seed = 1;
    if ((shape != "generated" && shape != "bigscene") || (argc != 3 && argc != 4) ||
        !parse_number(argv[1], &mebibytes) || (argc == 4 && !parse_number(argv[3], &seed))) {
        std::fputs(
            "usage: generate_script [--shape generated|bigscene] <mebibytes> <file> [seed]\n",
            stderr);
        return 2;
    }
    const std::size_t bytes = std::size_t{mebibytes} << 20;
    std::string script;
    try {
        script = shape == "bigscene" ? quillow_bench::generate_bigscene(bytes, seed)
                                     : quillow_bench::generate_script(bytes, seed);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "generate_script: out of memory for %u MiB\n", mebibytes);
        return 1;
    }
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file.write(script.data(), static_cast<std::streamsize>(script.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "generate_script: could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
