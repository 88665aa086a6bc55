// The file work both modes share: reading a whole file, and replacing a file only when the new
// contents are whole.
#include "quillow/locale_generator/files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>

namespace quillow_locale_generator {

namespace fs = std::filesystem;

Piece_Sink string_sink(std::pmr::string* text) {
    auto append = [](void* context, std::span<const std::string_view> pieces) {
        for (std::string_view piece : pieces)
            static_cast<std::pmr::string*>(context)->append(piece);
    };
    return {append, text};
}

// Only a regular file is read: a pipe or a device could block the run or never end. The bytes are
// read straight into memory that nobody has written before: clearing it first would only cost.
std::pair<std::string_view, bool> read_whole_file(const char* path,
                                                  std::pmr::memory_resource* allocator) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {{}, false};
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {{}, false};
    }
    // A file larger than the machine's memory could never be read whole; short of that, running
    // out of memory is the run's failure, not the file's.
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0 &&
        static_cast<uint64_t>(info.st_size) / static_cast<uint64_t>(page_size) >=
            static_cast<uint64_t>(pages)) {
        ::close(fd);
        return {{}, false};
    }
    // One byte more than the file's size, so that the read that finds the end needs no growth.
    std::size_t capacity = static_cast<std::size_t>(info.st_size) + 1;
    char* bytes = nullptr;
    std::size_t size = 0;
    bool ok = true;
    try {
        bytes = static_cast<char*>(allocator->allocate(capacity, 1));
        while (true) {
            if (size == capacity) {  // the file grew while it was read
                char* larger = static_cast<char*>(allocator->allocate(capacity * 2, 1));
                std::memcpy(larger, bytes, size);
                allocator->deallocate(bytes, capacity, 1);
                bytes = larger;
                capacity *= 2;
            }
            ssize_t got = ::read(fd, bytes + size, capacity - size);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) ok = false;
            if (got <= 0) break;
            size += static_cast<std::size_t>(got);
        }
    } catch (...) {
        if (bytes != nullptr) allocator->deallocate(bytes, capacity, 1);
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (!ok) {
        allocator->deallocate(bytes, capacity, 1);
        return {{}, false};
    }
    return {std::string_view(bytes, size), true};
}

namespace {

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

// The named temporary file that an interrupt removes, while there is one: a replacement has a
// name exactly while `temporary` is not empty, and for as long it is guarded, or interrupts are
// held back.
std::atomic<const char*> interrupted_temporary = nullptr;
constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction interrupt_actions[std::size(interrupts)];

// Runs at most once per signal: the default action comes back first, and the signal raised again
// ends the process as it would have ended without this handler.
void remove_temporary_and_end(int signal) {
    replacement_remove_unfinished();
    ::raise(signal);
}

void guard_temporary(const char* path) {
    interrupted_temporary.store(path);
    struct sigaction action {};
    action.sa_handler = remove_temporary_and_end;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(interrupts); ++i) {
        ::sigaction(interrupts[i], nullptr, &interrupt_actions[i]);
        // A signal the process was told to ignore stays ignored.
        if (interrupt_actions[i].sa_handler != SIG_IGN)
            ::sigaction(interrupts[i], &action, nullptr);
    }
}

void unguard_temporary() {
    for (std::size_t i = 0; i < std::size(interrupts); ++i)
        ::sigaction(interrupts[i], &interrupt_actions[i], nullptr);
    interrupted_temporary.store(nullptr);
}

// The file a path names at last, through any symbolic links, also when it does not exist yet.
// False when the links loop or go on further than the system follows them: the file could not be
// opened by that path, and putting a file in the last link's place would break the chain.
bool resolve_links(std::string path, std::string* target) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 && errno == ELOOP) return false;
    for (int hop = 0; hop < 40; ++hop) {
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
        std::error_code error;
        fs::path link = fs::read_symlink(path, error);
        if (error) break;
        path = link.is_absolute() ? link.native() : (fs::path(path).parent_path() / link).native();
    }
    *target = std::move(path);
    return true;
}

std::string directory_of(const std::string& path) {
    std::string directory = fs::path(path).parent_path().native();
    return directory.empty() ? "." : directory;
}

// A hidden name beside the target that tells what it is: "." + name + ".quillow-" + six digits
// or capital letters. Where that would be longer than the directory allows a name to be, the
// target's name is cut short in it: the hidden name fits wherever the target's name fits.
constexpr std::string_view temporary_mark = ".quillow-";
constexpr std::string_view temporary_alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::size_t temporary_suffix_length = 6;

// The hidden name without its six characters.
std::string temporary_prefix(const std::string& target) {
    std::string name = fs::path(target).filename().native();
    long name_max = ::pathconf(directory_of(target).c_str(), _PC_NAME_MAX);
    std::size_t limit = name_max > 0 ? static_cast<std::size_t>(name_max) : 255;
    std::size_t room = limit - std::min(limit, 1 + temporary_mark.size() + temporary_suffix_length);
    std::string prefix = ".";
    prefix.append(name, 0, room);
    prefix += temporary_mark;
    return prefix;
}

bool is_temporary_name(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + temporary_suffix_length && name.starts_with(prefix) &&
           name.substr(prefix.size()).find_first_not_of(temporary_alphabet) == std::string::npos;
}

// A fresh hidden name beside `target` for each attempt.
std::string temporary_name(const std::string& target, unsigned attempt) {
    std::string name = temporary_prefix(target);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    auto seed = static_cast<uint32_t>(::getpid()) * 2654435761u ^
                static_cast<uint32_t>(now.tv_nsec) ^ attempt * 40503u;
    for (std::size_t i = 0; i < temporary_suffix_length; ++i, seed = seed * 1103515245u + 12345u)
        name += temporary_alphabet[(seed >> 16) % temporary_alphabet.size()];
    return (fs::path(target).parent_path() / name).native();
}

// Each run holds its replacement locked for as long as it has it, and another run's sweep takes
// only what it can lock. False when another process holds the lock; where the file system has no
// such locks, a sweep cannot take the lock either, and the run goes on without it.
bool lock_replacement(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

// Only a SIGKILL can leave a replacement's name behind: in the instant between naming it and
// renaming it, or at any time where it is named from the start. The next replacement of the same
// target removes what such a run left: a regular file of that name that no live run holds. The
// name goes only while it still stands for the file locked here: while the lock is held, no run
// can take that file, and no new file can get its name.
void remove_left_temporaries(const std::string& target) {
    std::string prefix = temporary_prefix(target);
    std::error_code error;
    fs::directory_iterator entry(directory_of(target), error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::error_code gone;
        if (!is_temporary_name(entry->path().filename().native(), prefix) ||
            entry->symlink_status(gone).type() != fs::file_type::regular)
            continue;
        const char* path = entry->path().c_str();
        int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat locked;
        struct stat named;
        if (::fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path, &named) == 0 &&
            named.st_dev == locked.st_dev && named.st_ino == locked.st_ino)
            ::unlink(path);
        ::close(fd);
    }
}

// The file is replaced, not written where it stands, but one that the process could not write
// there is refused all the same. Root may write any file.
bool may_write(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Only a privileged run can keep another owner; a member of the file's group can still keep the
// group. Whoever the owner cannot be, the writer is. The new file's own owner and group decide
// whether a change is needed: in a set-group-ID directory it takes the directory's group. The mode
// comes last, since a change of owner or group clears the set-ID bits.
bool keep_owner_and_mode(int fd, const struct stat& info) {
    struct stat made;
    if (::fstat(fd, &made) != 0) return false;
    if ((made.st_uid != info.st_uid || made.st_gid != info.st_gid) &&
        ::fchown(fd, info.st_uid, info.st_gid) != 0) {
        if (errno != EPERM) return false;
        if (::fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0 && errno != EPERM) return false;
    }
    return ::fchmod(fd, info.st_mode & 07777) == 0;
}

mode_t creation_mask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

void replacement_remove_unfinished() {
    if (const char* path = interrupted_temporary.load()) ::unlink(path);
}

// The name goes before the descriptor, which holds the lock that keeps other runs off it.
void replacement_discard(Replacement* replacement) {
    if (!replacement->temporary.empty()) {
        ::unlink(replacement->temporary.c_str());
        unguard_temporary();
        replacement->temporary.clear();
    }
    if (replacement->fd >= 0) ::close(replacement->fd);
    replacement->fd = -1;
    replacement->ok = false;
}

namespace {

// Holds SIGINT, SIGTERM and SIGHUP back while a temporary name exists without a guard: one that
// comes meanwhile is taken when the hold ends, when the name is guarded or gone.
class Interrupts_Held {
public:
    Interrupts_Held() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : interrupts)
            sigaddset(&held, signal);
        ::sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~Interrupts_Held() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    Interrupts_Held(const Interrupts_Held&) = delete;
    Interrupts_Held& operator=(const Interrupts_Held&) = delete;

private:
    sigset_t previous_;
};

// Gives the unnamed file a fresh hidden name beside its target.
bool name_unnamed_file(Replacement* replacement) {
    std::string proc_path = "/proc/self/fd/" + std::to_string(replacement->fd);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporary_name(replacement->target, attempt);
        if (::linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            replacement->temporary = std::move(name);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Makes the file under a fresh hidden name, guarded against interrupts. A sweep of another run
// may come between making it and locking it; since a sweep removes only what it holds locked,
// the name that still stands once this run holds the lock is this run's for good.
bool open_named_file(Replacement* replacement) {
    Interrupts_Held held;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporary_name(replacement->target, attempt);
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return false;
        struct stat info;
        if (lock_replacement(fd) && ::fstat(fd, &info) == 0 && info.st_nlink > 0) {
            replacement->fd = fd;
            replacement->temporary = std::move(name);
            guard_temporary(replacement->temporary.c_str());
            return true;
        }
        ::close(fd);  // the sweep that took it removes it
    }
    return false;
}

}  // namespace

Replacement::~Replacement() {
    replacement_discard(this);
}

void replacement_open(Replacement* replacement, const char* path, mode_t new_mode) {
    if (!resolve_links(path, &replacement->target)) return;
    struct stat info;
    bool exists = ::stat(replacement->target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) return;
    if (exists && !may_write(replacement->target)) return;

    // Linking the unnamed file into place goes through /proc; without it, the file gets a name.
    // Nothing else can reach a file without a name: it is locked before it has one.
    std::string directory = directory_of(replacement->target);
    remove_left_temporaries(replacement->target);
    if (replacement->may_be_unnamed && ::access("/proc/self/fd", X_OK) == 0)
        replacement->fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, new_mode);
    if (replacement->fd >= 0) {
        lock_replacement(replacement->fd);
    } else {
        if (!open_named_file(replacement)) return;
        if (!exists && ::fchmod(replacement->fd, new_mode & ~creation_mask()) != 0) return;
    }
    if (exists && !keep_owner_and_mode(replacement->fd, info)) return;
    replacement->ok = true;
}

void replacement_write(Replacement* replacement, std::span<const std::string_view> pieces) {
    if (!replacement->ok) return;
    if (!replacement->buffer)
        replacement->buffer = std::make_unique_for_overwrite<char[]>(Replacement::buffer_size);
    char* buffer = replacement->buffer.get();
    for (std::string_view piece : pieces) {
        std::string_view gathered(buffer, replacement->buffered);
        if (piece.size() >= Replacement::buffer_size / 4) {
            // A large piece goes out as it is, after what the buffer holds.
            std::string_view both[] = {gathered, piece};
            replacement->ok = write_all(replacement->fd, both);
            replacement->buffered = 0;
        } else if (replacement->buffered + piece.size() > Replacement::buffer_size) {
            replacement->ok = write_all(replacement->fd, std::span(&gathered, 1));
            std::memcpy(buffer, piece.data(), piece.size());
            replacement->buffered = piece.size();
        } else {
            std::memcpy(buffer + replacement->buffered, piece.data(), piece.size());
            replacement->buffered += piece.size();
        }
        if (!replacement->ok) return;
    }
}

// Like `sed -i`, it does not wait for the disk: that would double a large script's run. The file
// takes the target's place with interrupts held: an unnamed file gets its name in the same held
// step, so that only a SIGKILL between the two calls could leave the name behind, and a named
// one is no longer removed by an interrupt once the name is the target's. An interrupt that came
// meanwhile ends the run after the rename. Closing it comes last: the name of an unnamed file is
// made through its descriptor, and the descriptor holds the lock until the file has the target's
// name, so that no other run's sweep can take it before.
bool replacement_commit(Replacement* replacement) {
    std::string_view gathered(replacement->buffer.get(), replacement->buffered);
    if (replacement->ok && !gathered.empty())
        replacement->ok = write_all(replacement->fd, std::span(&gathered, 1));
    replacement->buffered = 0;
    bool ok = replacement->ok;
    if (ok && replacement->temporary.empty()) {
        Interrupts_Held held;
        ok = name_unnamed_file(replacement) &&
             ::rename(replacement->temporary.c_str(), replacement->target.c_str()) == 0;
        if (!ok && !replacement->temporary.empty()) ::unlink(replacement->temporary.c_str());
        replacement->temporary.clear();
    } else if (ok) {
        Interrupts_Held held;
        ok = ::rename(replacement->temporary.c_str(), replacement->target.c_str()) == 0;
        if (ok) {
            // The name is the target's now: there is nothing left to remove.
            replacement->temporary.clear();
            unguard_temporary();
        }
    }
    if (ok) {
        ok = ::close(replacement->fd) == 0;
        replacement->fd = -1;
    }
    replacement_discard(replacement);
    return ok;
}

}  // namespace quillow_locale_generator
