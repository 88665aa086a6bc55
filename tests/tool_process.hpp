// The built locale tool, run as a process from "<tmp>/build" with its script in
// "<tmp>/tests/manual/locale", the layout it expects.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "quillow/lexer/line_id.hpp"

namespace tool_process {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void write_file(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// `lines` dialogues of some 60 bytes each, with the IDs 1, 2, ... when `with_ids`. A stamping
// of 60000 lines (3.4 MB) takes some 30 ms in the release build.
inline std::string long_script(int lines, bool with_ids) {
    std::string text = "sorn night {\n";
    for (int i = 1; i <= lines; ++i) {
        text += "    mira: \"Line " + std::to_string(i) + " of a long night at the lighthouse\"";
        if (with_ids) text += " #" + quillow::decimal_to_base62(static_cast<uint64_t>(i));
        text += '\n';
    }
    text += "}\n";
    return text;
}

inline unsigned mode_of(const fs::path& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

inline std::vector<std::string> entries_of(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The paths are the tests' own temporary files, so quoting them is safe.
inline bool is_valid_json(const fs::path& path) {
    std::string command = "python3 -m json.tool '" + path.string() + "' > /dev/null";
    return std::system(command.c_str()) == 0;
}

// The message of a fatal check, which is one line: "path(line:column) runtime assertion: message".
inline std::string fatal_message(const std::string& err) {
    const std::string_view marker = ") runtime assertion: ";
    std::size_t at = err.find(marker);
    std::size_t open = err.rfind('(', at);
    bool one_line = !err.empty() && err.back() == '\n' && err.find('\n') == err.size() - 1;
    if (at == std::string::npos || open == std::string::npos || !one_line)
        return "<not a fatal check: " + err + ">";
    std::string_view location = std::string_view(err).substr(open + 1, at - open - 1);
    if (location.find_first_not_of("0123456789:") != std::string_view::npos)
        return "<not a fatal check: " + err + ">";
    return err.substr(at + marker.size(), err.size() - at - marker.size() - 1);
}

struct Tool_Run {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Who an unprivileged run is: by default the user and group 65534, who own nothing here.
struct Runner {
    uid_t user = 65534;
    gid_t group = 65534;
    std::vector<gid_t> other_groups;  // the groups it belongs to besides its own
};

struct Run_Options {
    rlim_t file_size_limit = RLIM_INFINITY;
    bool file_size_signal_ignored = true;  // with the limit: SIGXFSZ ignored or left as it is
    bool unprivileged = false;             // as `runner`
    Runner runner{};
    bool remove_start_directory = false;
    mode_t creation_mask = 0;
    rlim_t address_space_limit = RLIM_INFINITY;
    // /proc hidden, as where the tool must name its replacement from the start (see `hide_proc`)
    bool proc_hidden = false;
    int closed_descriptor = -1;  // a standard descriptor the tool is started without
};

// Hides /proc from this process behind an empty file system in a mount namespace of its own;
// false where that is not permitted. Without /proc the tool cannot name a file made without a
// name, so it names its replacement from the start.
inline bool hide_proc() {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("none", "/proc", "tmpfs", MS_RDONLY, "size=4k") == 0;
}

// Why `hide_proc` cannot be used for the tool here, or nullptr when it can.
inline const char* why_proc_cannot_be_hidden() {
#if defined(__SANITIZE_ADDRESS__)
    return "the sanitized tool reads its options and checks for leaks through /proc";
#else
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(hide_proc() ? 0 : 1);
    int status = 0;
    bool hidden = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                  WEXITSTATUS(status) == 0;
    return hidden ? nullptr : "no mount namespace may be made here";
#endif
}

// Starts the tool in `start_directory` with its standard output and error on the descriptors
// given; the caller waits for it. Between fork and exec the child only makes system calls, so
// that it may be started from any thread.
inline pid_t launch_tool(const fs::path& start_directory, std::vector<std::string> arguments,
                         const Run_Options& options, int out_fd, int err_fd) {
    std::vector<char*> argv = {const_cast<char*>(QUILLOW_TOOL_PATH)};
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        if (::chdir(start_directory.c_str()) != 0) ::_exit(126);
        if (options.remove_start_directory && ::rmdir(start_directory.c_str()) != 0) ::_exit(126);
        ::umask(options.creation_mask);
        // Interrupts end the run as at a terminal, also where the tests were started with them
        // ignored, as a background job is.
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            std::signal(signal, SIG_DFL);
        // A run that hangs ends by the alarm, which exec keeps, and fails its test.
        ::alarm(60);
        if (options.file_size_limit != RLIM_INFINITY) {
            std::signal(SIGXFSZ, options.file_size_signal_ignored ? SIG_IGN : SIG_DFL);
            struct rlimit limit = {options.file_size_limit, options.file_size_limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
        }
        if (options.proc_hidden && !hide_proc()) ::_exit(126);
        if (options.address_space_limit != RLIM_INFINITY) {
            struct rlimit limit = {options.address_space_limit, options.address_space_limit};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
        }
        const Runner& runner = options.runner;
        if (options.unprivileged &&
            (::setgroups(runner.other_groups.size(), runner.other_groups.data()) != 0 ||
             ::setgid(runner.group) != 0 || ::setuid(runner.user) != 0))
            ::_exit(126);
        if (options.closed_descriptor >= 0) ::close(options.closed_descriptor);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// The exit status of a process that ended by itself, or -1.
inline int wait_for_exit(pid_t pid) {
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        return WEXITSTATUS(status);
    return -1;
}

// The size of the file that process `pid` holds open in `directory` other than `target`: the
// replacement it writes, with a name or without one. -1 while it holds none.
inline long long replacement_size(pid_t pid, const fs::path& directory, const fs::path& target) {
    std::error_code error;
    fs::directory_iterator entry("/proc/" + std::to_string(pid) + "/fd", error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::error_code unreadable;
        fs::path file = fs::read_symlink(entry->path(), unreadable);
        struct stat info;
        if (!unreadable && file.parent_path() == directory && file != target &&
            ::stat(entry->path().c_str(), &info) == 0)
            return info.st_size;
    }
    return -1;
}

// Stops run `pid` once its replacement of `target` holds at least `bytes` bytes, so that a signal
// sent then reaches it at that point of its work. False when the run ended first; `*status` is
// then its wait status.
inline bool stop_at_replacement_size(pid_t pid, const fs::path& target, long long bytes,
                                     int* status) {
    while (true) {
        if (replacement_size(pid, target.parent_path(), target) >= bytes) {
            ::kill(pid, SIGSTOP);
            return ::waitpid(pid, status, WUNTRACED) == pid && WIFSTOPPED(*status);
        }
        if (::waitpid(pid, status, WNOHANG) == pid) return false;
    }
}

// How a process ended, for messages: "exit 1", "signal Interrupt".
inline std::string wait_status_text(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

class Locale_Tool : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/quillow_tool_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root = fs::canonical(name);
        fs::permissions(root, fs::perms(0755));
        fs::create_directories(start());
        fs::create_directories(locales());
    }

    void TearDown() override { fs::remove_all(root); }

    fs::path start() const { return root / "build"; }
    fs::path directory() const { return root / "tests/manual/locale"; }
    fs::path script() const { return directory() / "locale.sorn"; }
    fs::path locales() const { return directory() / "locales"; }

    std::string status_lines() const {
        return "Setting working directory error: nil\n"
               "Working directory is, error: " +
               directory().string() + " nil\n";
    }

    Tool_Run run(std::vector<std::string> arguments = {}, Run_Options options = {}) {
        return run_in(start(), arguments, options);
    }

    // Standard output and error go to files beside the layout, so that neither can block.
    Tool_Run run_in(const fs::path& start_directory, std::vector<std::string> arguments,
                    Run_Options options = {}) {
        fs::path out_path = root / "stdout";
        fs::path err_path = root / "stderr";
        int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        Tool_Run result;
        result.exit_code =
            wait_for_exit(launch_tool(start_directory, arguments, options, out_fd, err_fd));
        ::close(out_fd);
        ::close(err_fd);
        result.out = read_file(out_path);
        result.err = read_file(err_path);
        return result;
    }

    fs::path root;
};

}  // namespace tool_process
