// The memory resource under the locale tool's allocators.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <memory_resource>
#include <new>

namespace quillow_locale_generator {

// Gives each large block a mapping of its own, marked for transparent huge pages, so that the
// script, the token array and the big arena blocks of a large script fault in 2 MiB at a time
// rather than 4 KiB at a time; first touches of fresh pages are most of a large run's system time.
// Smaller blocks come from the heap. Where the kernel gives no huge pages the mapping works as any.
class Large_Block_Resource final : public std::pmr::memory_resource {
    static constexpr std::size_t huge_page = std::size_t{2} << 20;

    static std::size_t mapped_length(std::size_t bytes) {
        return (bytes + huge_page - 1) / huge_page * huge_page;
    }

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (bytes < huge_page || alignment > huge_page)
            return std::pmr::new_delete_resource()->allocate(bytes, alignment);
        // One huge page more than needed, so that a start on a huge-page boundary can be cut out.
        std::size_t length = mapped_length(bytes);
        void* mapped = MAP_FAILED;
        // As operator new does: the process's handler of exhausted memory may make room or end
        // the run; without one the failure is thrown.
        while ((mapped = mmap(nullptr, length + huge_page, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) == MAP_FAILED) {
            std::new_handler handler = std::get_new_handler();
            if (handler == nullptr) throw std::bad_alloc();
            handler();
        }
        auto address = reinterpret_cast<uintptr_t>(mapped);
        uintptr_t start = (address + huge_page - 1) / huge_page * huge_page;
        if (start > address) munmap(mapped, start - address);
        munmap(reinterpret_cast<void*>(start + length), address + huge_page - start);
        madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
        return reinterpret_cast<void*>(start);
    }

    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
        if (bytes < huge_page || alignment > huge_page)
            return std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
        munmap(block, mapped_length(bytes));
    }

    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

}  // namespace quillow_locale_generator
