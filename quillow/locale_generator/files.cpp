// The file work both modes share: reading a whole file, writing pieces out, replacing a file.
#include "quillow/locale_generator/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <new>
#include <stdexcept>

namespace quillow_locale_generator {

// Writes the pieces in order, as many at a time as one system call takes.
bool write_all(int fd, std::span<const std::string_view> pieces) {
    std::array<iovec, 1024> batch;
    std::size_t next = 0;     // the first piece not yet written whole
    std::size_t written = 0;  // bytes of it already written
    while (next < pieces.size()) {
        std::size_t count = 0;
        std::size_t bytes = 0;
        for (std::size_t i = next; i < pieces.size() && count < batch.size(); ++i) {
            std::string_view piece = pieces[i].substr(i == next ? written : 0);
            batch[count++] = {const_cast<char*>(piece.data()), piece.size()};
            bytes += piece.size();
        }
        ssize_t result = bytes == 0 ? 0 : ::writev(fd, batch.data(), static_cast<int>(count));
        if (result < 0 && errno == EINTR) continue;
        if (result < 0 || (result == 0 && bytes > 0)) return false;
        auto left = static_cast<std::size_t>(result);
        while (next < pieces.size() && left >= pieces[next].size() - written) {
            left -= pieces[next].size() - written;
            written = 0;
            ++next;
        }
        written += left;
    }
    return true;
}

bool write_all(int fd, std::string_view text) {
    return write_all(fd, std::span<const std::string_view>(&text, 1));
}

// Only a regular file is read: a pipe or a device could block the run or never end. A file too
// large for memory is a failed read.
bool read_whole_file(const char* path, std::pmr::string* text) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    std::size_t size = 0;
    try {
        if (ok) text->resize(static_cast<std::size_t>(info.st_size) + 1);
        while (ok) {
            if (size == text->size()) text->resize(text->size() * 2);
            ssize_t got = ::read(fd, text->data() + size, text->size() - size);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) ok = false;
            if (got <= 0) break;
            size += static_cast<std::size_t>(got);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    } catch (const std::length_error&) {
        ok = false;
    }
    ::close(fd);
    text->resize(ok ? size : 0);
    return ok;
}

// Written to a temporary file and renamed over the script, so a failed write (a full disk, an
// I/O error) never leaves the script half written. The temporary file goes beside the link's
// target, so that the rename replaces the target and keeps the link. Like `sed -i`, it does not
// wait for the disk: that would double a large script's run.
bool replace_file_contents(const char* path, std::span<const std::string_view> pieces) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::canonical(path, error);
    struct stat info;
    if (error || ::stat(target.c_str(), &info) != 0) return false;

    std::string temporary =
        (target.parent_path() / ("." + target.filename().native() + ".XXXXXX")).native();
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;

    bool ok = ::fchmod(fd, info.st_mode & 07777) == 0;
    // Only a privileged run can keep another owner; otherwise the writer becomes the owner.
    bool same_owner = info.st_uid == ::geteuid() && info.st_gid == ::getegid();
    ok = ok && (same_owner || ::fchown(fd, info.st_uid, info.st_gid) == 0 || errno == EPERM);
    ok = ok && write_all(fd, pieces);
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace quillow_locale_generator
