// The file work both modes share: reading a whole file, and replacing a file only when the new
// contents are whole.
#pragma once

#include <sys/types.h>

#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quillow_locale_generator {

// Reads the regular file at `path` whole, into memory of `allocator` that is never given back
// before the allocator goes. False when it cannot be opened, is no regular file, or cannot be
// read, or is larger than the machine's memory. Throws `std::bad_alloc` when memory runs out.
std::pair<std::string_view, bool> read_whole_file(const char* path,
                                                  std::pmr::memory_resource* allocator);

// Where a mode's output goes as it is made: `write` takes each batch of pieces, in order.
struct Piece_Sink {
    void (*write)(void* context, std::span<const std::string_view> pieces) = nullptr;
    void* context = nullptr;
};

// A sink that appends to `text`.
Piece_Sink string_sink(std::pmr::string* text);

// A file that takes the place of another once it is whole. It is written beside the file it
// replaces (the target, when that is a symbolic link, so that the link stays) and has no name
// until `replacement_commit`: a run that ends before then, in any way, leaves nothing behind.
// Where the file system cannot make a file without a name, it is made under a hidden temporary
// name, which an interrupting SIGINT, SIGTERM or SIGHUP removes before the process ends. The
// replacement is held locked while it is written, so that another run leaves it alone.
struct Replacement {
    static constexpr std::size_t buffer_size = std::size_t{1} << 18;

    int fd = -1;
    std::string target;
    std::string temporary;  // the name it has while written, or empty while it has none
    bool ok = false;        // opened, and every write so far succeeded
    // False names it from the start, as where the file system can make no file without a name.
    bool may_be_unnamed = true;
    // Small pieces gather here before they go out: the system takes one large write far faster
    // than a gathered write of many small pieces.
    std::unique_ptr<char[]> buffer;
    std::size_t buffered = 0;

    Replacement() = default;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    // Discards the file unless it was committed.
    ~Replacement();
};

// Opens the replacement of `path`. An existing file's permission bits (and, where the process
// may keep them, its owner) pass to the replacement; a new file gets `new_mode` under the
// file-creation mask. `ok` tells whether it is ready to be written.
void replacement_open(Replacement* replacement, const char* path, mode_t new_mode);
// Appends the pieces; a failed write leaves `ok` false and the rest is not written. Throws
// `std::bad_alloc` when there is no memory for the buffer.
void replacement_write(Replacement* replacement, std::span<const std::string_view> pieces);
// Gives the replacement up: the target stays as it was.
void replacement_discard(Replacement* replacement);
// Puts the replacement in the target's place; false when anything failed, and then the target is
// as it was and the replacement gone.
bool replacement_commit(Replacement* replacement);
// Removes the hidden name of a replacement still being written, if there is one, for a run that
// ends at once without unwinding, which could not discard it. Makes no allocation.
void replacement_remove_unfinished();

}  // namespace quillow_locale_generator
