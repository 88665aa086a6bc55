// The process entry of quillow_locale_generator.
#include <memory_resource>
#include <span>

#include "quillow/locale_generator/large_block_resource.hpp"
#include "quillow/locale_generator/locale_generator.hpp"

int main(int argc, char** argv) {
    // The lexer and the parser are never freed one by one: all they take, also through the
    // default allocator, goes back at once when these resources go, as the entry returns.
    quillow_locale_generator::Large_Block_Resource large_blocks;
    std::pmr::unsynchronized_pool_resource heap(&large_blocks);
    std::pmr::monotonic_buffer_resource scratch(&large_blocks);
    std::pmr::memory_resource* previous = std::pmr::set_default_resource(&heap);
    quillow_locale_generator::process = {
        .arguments = std::span<char* const>(argv + 1, argc > 1 ? argc - 1 : 0),
        .heap = &heap,
        .scratch = &scratch,
    };
    int status = quillow_locale_generator::main();
    std::pmr::set_default_resource(previous);
    return status;
}
