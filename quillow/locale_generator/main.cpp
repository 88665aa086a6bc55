// The process entry of quillow_locale_generator.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory_resource>
#include <new>
#include <span>

#include "quillow/locale_generator/files.hpp"
#include "quillow/locale_generator/large_block_resource.hpp"
#include "quillow/locale_generator/locale_generator.hpp"
#include "quillow/quillow.hpp"

namespace {

// A standard descriptor that the caller left closed would be the number of the first file the
// run opens, and what the tool prints would go into that file. Each closed one is held open on
// /dev/null instead, so that it discards what goes to it, as the caller who closed it asked.
void open_closed_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number, which is `fd`, since those below it are open.
        quillow::temp_assert(::open("/dev/null", O_RDWR) == fd,
                             "Couldn't open /dev/null for a closed standard descriptor.");
    }
}

// Under a tight memory limit even the exception that reports a failed allocation may find no
// memory, and the run would end in std::terminate: every failed allocation of the process ends the
// run here instead, from the first, before anything is thrown. No destructor runs then, so a
// replacement still being written under a hidden name is removed first.
void end_out_of_memory() {
    quillow_locale_generator::replacement_remove_unfinished();
    quillow::temp_assert(false, "Out of memory.");
}

}  // namespace

int main(int argc, char** argv) {
    open_closed_standard_descriptors();
    std::set_new_handler(end_out_of_memory);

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
