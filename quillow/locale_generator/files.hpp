// The file work both modes share: reading a whole file, writing pieces out, replacing a file.
#pragma once

#include <memory_resource>
#include <span>
#include <string>
#include <string_view>

namespace quillow_locale_generator {

// Reads the regular file at `path` whole into `text`; false when it cannot be opened, is no
// regular file, cannot be read, or is too large for memory (then `text` is empty).
bool read_whole_file(const char* path, std::pmr::string* text);

// Writes the pieces in order to `fd`, as many at a time as one system call takes.
bool write_all(int fd, std::span<const std::string_view> pieces);
bool write_all(int fd, std::string_view text);

// Replaces the contents of the file at `path` (the target, when it is a symbolic link) with the
// pieces of text, in order, through a temporary file beside it, keeping its permission bits. On
// failure the file is as it was and the temporary file is gone.
bool replace_file_contents(const char* path, std::span<const std::string_view> pieces);

}  // namespace quillow_locale_generator
