// The locale tool under faults: limits, full file systems, interrupts, exhausted memory and a
// standard output that cannot be written. Whatever happens, the script and the locale file are
// either as they were or whole, and no temporary file stays behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory_resource>
#include <new>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillow/lexer/line_id.hpp"
#include "quillow/locale_generator/files.hpp"
#include "quillow/locale_generator/locale_generator.hpp"
#include "tests/tool_process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tool_process;
namespace tool = quillow_locale_generator;

// Compares files of megabytes without printing them: on a difference, the sizes and where the
// bytes part.
testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
    if (got == want) return testing::AssertionSuccess();
    auto part = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    return testing::AssertionFailure() << got.size() << " bytes instead of " << want.size()
                                       << ", apart from byte " << (part.first - got.begin());
}

const std::string old_locale = "{\n\t\"1\": \"The text of an earlier export\"\n}";
const std::string save_failed = "os.write_entire_file_from_bytes(save_path, id_data) == nil";

class Locale_Faults : public Locale_Tool {
protected:
    fs::path locale() const { return locales() / "fr.sorn_locale"; }

    // The old locale file is whole and alone in its directory.
    void expect_old_locale_kept() {
        EXPECT_TRUE(same_bytes(read_file(locale()), old_locale));
        EXPECT_EQ(entries_of(locales()), std::vector<std::string>{"fr.sorn_locale"});
    }

    void expect_script_alone() {
        EXPECT_EQ(entries_of(directory()), (std::vector<std::string>{"locale.sorn", "locales"}));
    }

    void expect_interrupted_stampings_old_or_new(bool proc_hidden);
};

// ----- The locale file -----

TEST_F(Locale_Faults, AWriteBeyondTheFileSizeLimitKeepsTheOldLocaleFile) {
    write_file(script(), long_script(25000, true));
    write_file(locale(), old_locale);
    for (bool signal_ignored : {true, false}) {
        SCOPED_TRACE(signal_ignored ? "SIGXFSZ ignored" : "SIGXFSZ by default");
        Tool_Run result =
            run({"fr"}, {.file_size_limit = 100 << 10, .file_size_signal_ignored = signal_ignored});
        EXPECT_EQ(fatal_message(result.err), save_failed);
        EXPECT_EQ(result.exit_code, 1);
        expect_old_locale_kept();
    }
}

// The locale directory becomes a small file system of its own, seen only by this process and
// the tool it starts.
TEST_F(Locale_Faults, AFullFileSystemKeepsTheOldLocaleFile) {
    if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no mount namespace: " << strerror(errno);
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", locales().c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no tmpfs may be mounted here: " << strerror(errno);
    write_file(script(), long_script(25000, true));
    write_file(locale(), old_locale);
    Tool_Run result = run({"fr"});
    EXPECT_EQ(fatal_message(result.err), save_failed);
    EXPECT_EQ(result.exit_code, 1);
    expect_old_locale_kept();
    EXPECT_EQ(::umount2(locales().c_str(), MNT_DETACH), 0);
}

TEST_F(Locale_Faults, AnExistingLocaleFileKeepsItsModeAndANewOneFollowsTheMask) {
    write_file(script(), "sorn s { a: \"x\" #1 }\n");
    const std::string json = "{\n\t\"1\": \"x\"\n}";
    write_file(locale(), old_locale);
    fs::permissions(locale(), fs::perms(0600));
    ASSERT_EQ(run({"fr"}, {.creation_mask = 022}).exit_code, 0);
    EXPECT_EQ(read_file(locale()), json);
    EXPECT_EQ(mode_of(locale()), 0600u);

    struct Case {
        mode_t mask;
        unsigned mode;
    };
    for (Case c : {Case{022, 0644}, Case{027, 0640}}) {
        SCOPED_TRACE(c.mask);
        fs::remove(locale());
        ASSERT_EQ(run({"fr"}, {.creation_mask = c.mask}).exit_code, 0);
        EXPECT_EQ(read_file(locale()), json);
        EXPECT_EQ(mode_of(locale()), c.mode);
    }
}

TEST_F(Locale_Faults, ALinkInTheLocaleFilesPlaceStaysAndItsTargetIsReplaced) {
    write_file(script(), "sorn s { a: \"x\" #1 }\n");
    fs::create_directories(root / "real");
    write_file(root / "real" / "fr.sorn_locale", old_locale);
    fs::create_symlink("../../../../real/fr.sorn_locale", locale());
    Tool_Run result = run({"fr"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(fs::is_symlink(locale()));
    EXPECT_EQ(read_file(root / "real" / "fr.sorn_locale"), "{\n\t\"1\": \"x\"\n}");
    EXPECT_EQ(entries_of(root / "real"), std::vector<std::string>{"fr.sorn_locale"});
    EXPECT_EQ(entries_of(locales()), std::vector<std::string>{"fr.sorn_locale"});
}

// ----- Interrupts -----

// Under the address sanitizer a third of the script takes as long.
#if defined(__SANITIZE_ADDRESS__)
constexpr int interrupted_lines = 20000;
#else
constexpr int interrupted_lines = 60000;
#endif

// Each signal reaches runs of a large stamping at points found from its progress: as soon as its
// replacement is open, at each eighth of the stamped script written, and once that is whole. A
// run is stopped at its point and the signal then sent, so each run stopped before its end ends
// by the signal; the script is old or new. Nothing stays beside it, but that a SIGKILL may leave
// the hidden replacement, which the next run removes: where it has a name from the start, at any
// point; where it gets its name at the end, only whole, in the instant before its rename.
void Locale_Faults::expect_interrupted_stampings_old_or_new(bool proc_hidden) {
    const fs::path script = this->script();
    const std::string text = long_script(interrupted_lines, false);
    write_file(script, text);
    ASSERT_EQ(run().exit_code, 0);
    const std::string stamped = read_file(script);
    ASSERT_NE(stamped, text);

    constexpr int signals[] = {SIGKILL, SIGINT, SIGTERM, SIGHUP};
    constexpr int eighths = 8;
    const std::vector<std::string> alone = {"locale.sorn", "locales"};
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    int interrupted = 0;
    int old = 0;
    int left = 0;
    // One run, signalled where it is stopped at `point`; whether it could be stopped there, which
    // a busy machine may keep it from: the run may end, or pass the point, before it is seen.
    auto signalled_run = [&](int signal, long long point) {
        write_file(script, text);
        pid_t pid = launch_tool(start(), {}, {.proc_hidden = proc_hidden}, null_fd, null_fd);
        int status = 0;
        bool stopped = stop_at_replacement_size(pid, script, point, &status);
        if (stopped) {
            ::kill(pid, signal);
            ::kill(pid, SIGCONT);
            EXPECT_EQ(::waitpid(pid, &status, 0), pid);
            bool ended_by_signal = WIFSIGNALED(status) && WTERMSIG(status) == signal;
            EXPECT_TRUE(ended_by_signal) << wait_status_text(status);
        }

        std::string now = read_file(script);
        EXPECT_TRUE(now == text || now == stamped) << now.size() << " bytes";
        old += now == text;
        std::vector<std::string> names = entries_of(directory());
        if (signal == SIGKILL && names.size() == alone.size() + 1) {
            EXPECT_TRUE(names[0].starts_with(".locale.sorn.quillow-") && names[0].size() == 27)
                << names[0];
            if (!proc_hidden) {
                EXPECT_TRUE(same_bytes(read_file(directory() / names[0]), stamped));
            }
            ++left;
            write_file(script, text);
            EXPECT_EQ(run({}, {.proc_hidden = proc_hidden}).exit_code, 0);
            names = entries_of(directory());
        }
        EXPECT_EQ(names, alone);
        return stopped;
    };
    constexpr int attempts = 10;
    for (int signal : signals) {
        for (int eighth = 0; eighth <= eighths; ++eighth) {
            SCOPED_TRACE(std::string(strsignal(signal)) + " at " + std::to_string(eighth) + "/8");
            auto point = static_cast<long long>(stamped.size() * eighth / eighths);
            for (int attempt = 0; attempt < attempts; ++attempt) {
                if (signalled_run(signal, point)) {
                    ++interrupted;
                    break;
                }
            }
        }
    }
    ::close(null_fd);
    // Each point but the last lies before the run's end, and a run that was stopped there ended
    // by its signal: a tool that let the signals pass by would reach its end instead.
    int points = static_cast<int>(std::size(signals)) * (eighths + 1);
    EXPECT_GE(interrupted, points * 2 / 3);
    RecordProperty(proc_hidden ? "named" : "unnamed",
                   std::to_string(interrupted) + " of " + std::to_string(points) +
                       " points reached and signalled, " + std::to_string(old) +
                       " runs left the script old, " + std::to_string(left) + " a hidden file");
}

TEST_F(Locale_Faults, AnInterruptedStampingLeavesTheScriptOldOrNew) {
    expect_interrupted_stampings_old_or_new(false);
}

TEST_F(Locale_Faults, AnInterruptedStampingLeavesTheScriptOldOrNewWhereItsReplacementIsNamed) {
    if (const char* why = why_proc_cannot_be_hidden()) GTEST_SKIP() << why;
    expect_interrupted_stampings_old_or_new(true);
}

// A replacement that has a name from the start, as on a file system without unnamed files, is
// written in a child that the signal ends while the name stands beside the target.
TEST_F(Locale_Faults, AnInterruptRemovesANamedReplacement) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        write_file(script(), "old");
        int ready[2];
        int hold[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            // Started as a background job, the test may have the interrupts ignored; a child
            // that outlives its test ends by the alarm.
            std::signal(signal, SIG_DFL);
            ::alarm(10);
            tool::Replacement file;
            file.may_be_unnamed = false;
            tool::replacement_open(&file, script().c_str(), 0644);
            std::string_view piece = "new";
            tool::replacement_write(&file, std::span(&piece, 1));
            char byte = file.ok ? 'y' : 'n';
            if (::write(ready[1], &byte, 1) == 1) (void)::read(hold[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'y');
        std::vector<std::string> named = entries_of(directory());
        ASSERT_EQ(named.size(), 3u);
        EXPECT_EQ(named[0].substr(0, 21), ".locale.sorn.quillow-");
        EXPECT_EQ(named[0].size(), 27u);

        ::kill(pid, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(read_file(script()), "old");
        expect_script_alone();
        ::close(ready[0]);
        ::close(hold[1]);
    }
}

// What a killed run left is removed by the next replacement of the same file: a regular file
// named "." + the file's name + ".quillow-" + six digits or capital letters, that no process holds
// locked. Files of other names, and one that a process holds locked as a live run holds its
// replacement, stay; the locked one goes once it is let go.
TEST_F(Locale_Faults, TheNextRunRemovesWhatAKilledRunLeft) {
    write_file(script(), "sorn s { a: \"x\" }\n");
    struct Target {
        std::vector<std::string> arguments;
        fs::path directory;
        std::string name;
        std::vector<std::string> entries;  // the directory's own
    };
    const Target targets[] = {
        {{}, directory(), "locale.sorn", {"locale.sorn", "locales"}},
        {{"fr"}, locales(), "fr.sorn_locale", {"fr.sorn_locale"}},
    };
    for (const Target& target : targets) {
        SCOPED_TRACE(target.name);
        const std::string hidden = "." + target.name + ".quillow-";
        const std::vector<std::string> kept = {
            hidden + "ABC12",
            hidden + "ABC1234",
            hidden + "abc123",
            hidden + "backup",
            hidden + "v2.old",
            "." + target.name + ".ABC123",
            ".other.sorn.quillow-ABC123",
        };
        for (const std::string& name : kept)
            write_file(target.directory / name, "kept");
        write_file(target.directory / (hidden + "ABC123"), "left");
        fs::create_directory(target.directory / (hidden + "DIR123"));
        fs::create_symlink(kept[0], target.directory / (hidden + "LNK123"));
        const fs::path held = target.directory / (hidden + "HELD42");
        write_file(held, "a live run's");
        int held_fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(held_fd, LOCK_EX), 0);

        EXPECT_EQ(run(target.arguments).exit_code, 0);
        std::vector<std::string> expected = kept;
        expected.insert(expected.end(), target.entries.begin(), target.entries.end());
        expected.insert(expected.end(), {hidden + "DIR123", hidden + "LNK123"});
        std::vector<std::string> with_held = expected;
        with_held.push_back(hidden + "HELD42");
        std::sort(with_held.begin(), with_held.end());
        EXPECT_EQ(entries_of(target.directory), with_held);
        EXPECT_EQ(read_file(held), "a live run's");

        ::close(held_fd);
        EXPECT_EQ(run(target.arguments).exit_code, 0);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries_of(target.directory), expected);
    }
    EXPECT_EQ(read_file(script()), "sorn s { a: \"x\" #1 }\n");
}

TEST_F(Locale_Faults, ACommittedNamedReplacementTakesTheTargetsPlace) {
    constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction before[std::size(interrupts)];
    for (std::size_t i = 0; i < std::size(interrupts); ++i)
        ASSERT_EQ(::sigaction(interrupts[i], nullptr, &before[i]), 0);
    write_file(script(), "old");
    fs::permissions(script(), fs::perms(0640));
    tool::Replacement file;
    file.may_be_unnamed = false;
    tool::replacement_open(&file, script().c_str(), 0644);
    ASSERT_TRUE(file.ok);
    EXPECT_FALSE(file.temporary.empty());
    std::string_view pieces[] = {"the new ", "script"};
    tool::replacement_write(&file, pieces);
    EXPECT_TRUE(tool::replacement_commit(&file));
    EXPECT_EQ(read_file(script()), "the new script");
    EXPECT_EQ(mode_of(script()), 0640u);
    expect_script_alone();
    // An interrupt after the commit must not remove the name, which is the script's now.
    for (std::size_t i = 0; i < std::size(interrupts); ++i) {
        struct sigaction after;
        ASSERT_EQ(::sigaction(interrupts[i], nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, before[i].sa_handler) << strsignal(interrupts[i]);
    }
}

// ----- Memory -----

// "Out of memory.", or the parser's own failure, which its fatal check follows without a message.
std::string memory_failure(const std::string& err) {
    const std::string parser_failure = "Could not allocate parser.\n";
    if (err.starts_with(parser_failure)) {
        std::string rest = err.substr(parser_failure.size());
        if (rest.ends_with(") runtime assertion\n") && rest.find('\n') == rest.size() - 1)
            return "Could not allocate parser.";
        return "<not the parser's failure: " + err + ">";
    }
    return fatal_message(err);
}

struct Main_Run {
    int status = 0;            // as waitpid gives it
    std::size_t requests = 0;  // made by a run that returned from `main`
    std::string err;
};

// How a run ended: "exit 0", the message of its memory failure, or what else happened.
std::string outcome_of(const Main_Run& run) {
    if (WIFSIGNALED(run.status)) return std::string("signal ") + strsignal(WTERMSIG(run.status));
    if (!WIFEXITED(run.status)) return "no end";
    if (WEXITSTATUS(run.status) == 0 && run.err.empty()) return "exit 0";
    if (WEXITSTATUS(run.status) != 1) return "exit " + std::to_string(WEXITSTATUS(run.status));
    return memory_failure(run.err);
}

// The limits lie above what the tool needs to start (some 8 MB) and below what it needs for the
// script (some 45 MiB to export it, 53 MiB to stamp it). From 36 MiB on, only the room for the
// block's list of statements is refused, which a parser on a throwing allocator would answer with
// an empty list.
TEST_F(Locale_Faults, AnAddressSpaceLimitEndsInOutOfMemoryAndTouchesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer ends the process on a failed allocation itself";
#endif
    struct Mode {
        std::vector<std::string> arguments;
        std::string text;
    };
    const Mode modes[] = {{{}, long_script(60000, false)}, {{"fr"}, long_script(60000, true)}};
    for (const Mode& mode : modes) {
        write_file(script(), mode.text);
        write_file(locale(), old_locale);
        for (rlim_t mib : {12, 20, 28, 36, 40}) {
            SCOPED_TRACE((mode.arguments.empty() ? "stamping, " : "export, ") +
                         std::to_string(mib) + " MiB");
            Tool_Run result = run(mode.arguments, {.address_space_limit = mib << 20});
            std::string failure = memory_failure(result.err);
            EXPECT_TRUE(failure == "Out of memory." || failure == "Could not allocate parser.")
                << failure;
            EXPECT_EQ(result.exit_code, 1);
            EXPECT_TRUE(same_bytes(read_file(script()), mode.text));
            expect_script_alone();
            expect_old_locale_kept();
        }
    }
}

// Every limit from the smallest that the program loads under, where the memory pool of the
// process entry is built, up to what the whole run needs: a run ends whole or in "Out of memory.",
// never in a crash, and leaves the files old or new. Below that limit the kernel refuses to start
// the program (a signal) or the loader cannot load it (exit 127, which the tool never gives).
TEST_F(Locale_Faults, EveryAddressSpaceLimitEndsWholeOrInOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer ends the process on a failed allocation itself";
#endif
    struct Mode {
        const char* name;
        std::vector<std::string> arguments;
        std::string text;
        bool proc_hidden = false;  // the replacement named from the start
    };
    std::vector<Mode> modes = {{"stamping", {}, long_script(10000, false)},
                               {"export", {"fr"}, long_script(10000, true)}};
    if (why_proc_cannot_be_hidden() == nullptr) {
        modes.push_back({"stamping, named", {}, long_script(10000, false), true});
        modes.push_back({"export, named", {"fr"}, long_script(10000, true), true});
    }
    auto run_under = [&](const Mode& mode, rlim_t limit) {
        write_file(script(), mode.text);
        write_file(locale(), old_locale);
        int err_fd =
            ::open((root / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        Main_Run result;
        pid_t pid = launch_tool(start(), mode.arguments,
                                {.address_space_limit = limit, .proc_hidden = mode.proc_hidden},
                                null_fd, err_fd);
        EXPECT_EQ(::waitpid(pid, &result.status, 0), pid);
        ::close(err_fd);
        ::close(null_fd);
        result.err = read_file(root / "stderr");
        return outcome_of(result);
    };
    auto not_loaded = [](const std::string& outcome) {
        return outcome == "exit 127" || outcome.starts_with("signal Segmentation") ||
               outcome.starts_with("signal Killed");
    };

    // The first limit that the program loads under, found coarsely, then to 4 KiB.
    constexpr rlim_t kib = 1 << 10;
    rlim_t loaded = 256 * kib;
    while (loaded < (64u << 20) && not_loaded(run_under(modes[0], loaded)))
        loaded += 64 * kib;
    ASSERT_LT(loaded, 64u << 20) << "the program loads under no limit";
    for (rlim_t below = loaded - 60 * kib; below < loaded; below += 4 * kib) {
        if (!not_loaded(run_under(modes[0], below))) {
            loaded = below;
            break;
        }
    }

    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        const bool failed_before = HasFailure();
        write_file(script(), mode.text);
        write_file(locale(), old_locale);
        ASSERT_EQ(run(mode.arguments).exit_code, 0);
        const std::string new_script = read_file(script());
        const std::string new_locale = read_file(locale());

        std::map<std::string, int> outcomes;
        rlim_t first_whole = 0;  // the lowest limit seen under which the run ends whole
        auto run_checked = [&](rlim_t limit) {
            SCOPED_TRACE(std::to_string(limit / kib) + " KiB");
            std::string outcome = run_under(mode, limit);
            ++outcomes[outcome];
            if (outcome == "exit 0" && first_whole == 0) first_whole = limit;
            EXPECT_TRUE(outcome == "exit 0" || outcome == "Out of memory.") << outcome;
            std::string now_script = read_file(script());
            std::string now_locale = read_file(locale());
            if (outcome == "exit 0") {
                EXPECT_TRUE(same_bytes(now_script, new_script));
                EXPECT_TRUE(same_bytes(now_locale, new_locale));
            } else {
                EXPECT_TRUE(now_script == mode.text || now_script == new_script);
                EXPECT_TRUE(now_locale == old_locale || now_locale == new_locale);
            }
            EXPECT_EQ(entries_of(locales()), std::vector<std::string>{"fr.sorn_locale"});
            expect_script_alone();
            return !HasFailure() || failed_before;
        };
        // Closely spaced where the process entry and the first allocations of the run fail.
        for (rlim_t limit = loaded; limit <= (32u << 20);
             limit += limit < loaded + (1u << 20) ? 8 * kib : 512 * kib)
            if (!run_checked(limit)) break;
        // Closely spaced again just below the first limit that lets the run end whole: there the
        // last allocations fail, while the new file is being written.
        ASSERT_NE(first_whole, 0u) << "no run ended whole under 32 MiB";
        for (rlim_t limit = first_whole - std::min<rlim_t>(first_whole - loaded, 2u << 20);
             limit < first_whole; limit += 32 * kib)
            if (!run_checked(limit)) break;
        std::string seen = "loads from " + std::to_string(loaded / kib) + " KiB; ";
        for (const auto& [outcome, count] : outcomes)
            seen += outcome + ": " + std::to_string(count) + "; ";
        RecordProperty(mode.name, seen);
    }
}

// ----- Standard descriptors -----

// A standard descriptor that the caller left closed must not go to the first file the run
// opens: what the tool prints would go into that file.
TEST_F(Locale_Faults, AClosedStandardDescriptorTakesNoFileOfTheRun) {
    const std::string text = "sorn s {\n    a: \"Who is there?\" #1\n    b: \"A friend.\"\n}\n";
    const std::string stamped =
        "sorn s {\n    a: \"Who is there?\" #1\n    b: \"A friend.\" #2\n}\n";
    const std::string json = "{\n\t\"1\": \"Who is there?\"\n}";
    struct Mode {
        const char* name;
        std::vector<std::string> arguments;
        std::string out;
        std::string script;
        std::string locale;
    };
    const Mode modes[] = {
        {"stamping", {}, status_lines(), stamped, old_locale},
        {"export", {"fr"}, status_lines() + json + "\nSaving to fr.sorn_locale\n", text, json},
    };
    for (const Mode& mode : modes) {
        for (int closed : {0, 1, 2}) {
            SCOPED_TRACE(std::string(mode.name) + ", descriptor " + std::to_string(closed) +
                         " closed");
            write_file(script(), text);
            write_file(locale(), old_locale);
            Tool_Run result = run(mode.arguments, {.closed_descriptor = closed});
            // What goes to a closed standard output is discarded, as a caller who closed it
            // asked; the run's work is done, so that is no failure.
            EXPECT_EQ(result.exit_code, 0);
            EXPECT_EQ(result.out, closed == 1 ? "" : mode.out);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(read_file(script()), mode.script);
            EXPECT_EQ(read_file(locale()), mode.locale);
            EXPECT_EQ(entries_of(locales()), std::vector<std::string>{"fr.sorn_locale"});
            expect_script_alone();
        }
    }
}

// ----- Standard output -----

TEST_F(Locale_Faults, AStandardOutputThatCannotBeWrittenStillSavesTheLocaleFile) {
    write_file(script(), long_script(60000, true));
    ASSERT_EQ(run({"fr"}).exit_code, 0);
    const std::string json = read_file(locale());
    ASSERT_TRUE(is_valid_json(locale()));

    // The reader goes away after the first 100 bytes, long before the JSON text is through.
    auto into_closed_pipe = [&] {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        int err_fd =
            ::open((root / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_t pid = launch_tool(start(), {"fr"}, {}, ends[1], err_fd);
        ::close(ends[1]);
        char bytes[100];
        std::size_t got = 0;
        while (got < sizeof bytes) {
            ssize_t n = ::read(ends[0], bytes + got, sizeof bytes - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        EXPECT_EQ(got, sizeof bytes);
        ::close(ends[0]);
        Tool_Run result;
        result.exit_code = wait_for_exit(pid);
        ::close(err_fd);
        result.err = read_file(root / "stderr");
        return result;
    };
    auto into_full_device = [&] {
        int full_fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        int err_fd =
            ::open((root / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        Tool_Run result;
        result.exit_code = wait_for_exit(launch_tool(start(), {"fr"}, {}, full_fd, err_fd));
        ::close(full_fd);
        ::close(err_fd);
        result.err = read_file(root / "stderr");
        return result;
    };

    struct Case {
        const char* name;
        std::function<Tool_Run()> run;
    };
    for (const Case& c :
         {Case{"a pipe closed early", into_closed_pipe}, Case{"/dev/full", into_full_device}}) {
        SCOPED_TRACE(c.name);
        write_file(locale(), old_locale);
        Tool_Run result = c.run();
        EXPECT_EQ(result.err, "Couldn't write to standard output.\n");
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_TRUE(same_bytes(read_file(locale()), json));
        EXPECT_EQ(entries_of(locales()), std::vector<std::string>{"fr.sorn_locale"});
    }
}

// Whether the process is asleep, as a writer that waits for room in a pipe is. A run that has
// ended is a zombie, not asleep.
bool is_asleep(pid_t pid) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    std::size_t name_end = stat.rfind(") ");
    return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'S';
}

// Some parents hand down a pipe set to O_NONBLOCK, where a write finds no room while the reader
// lags. The reader here takes the pipe's contents in steps, each only once the pipe is full and
// the tool has gone to sleep on it or ended, so that the tool meets a full pipe again and again:
// on standard output with the JSON, on standard error with the warnings of thousands of shared
// IDs.
TEST_F(Locale_Faults, ANonBlockingStandardOutputOrErrorGetsAllTheExportWrites) {
    constexpr int shared = 3000;
    std::string shared_script = "sorn s {\n";
    std::string warnings;
    for (int i = 1; i <= shared; ++i) {
        std::string id = " #" + quillow::decimal_to_base62(static_cast<uint64_t>(i)) + "\n";
        shared_script += "    a: \"once\"" + id + "    a: \"again\"" + id;
        warnings += "Line ID" + id.substr(0, id.size() - 1) + " is shared by lines " +
                    std::to_string(2 * i) + " and " + std::to_string(2 * i + 1) +
                    "; the locale keeps the text of line " + std::to_string(2 * i + 1) + ".\n";
    }
    shared_script += "}\n";
    struct Case {
        const char* name;
        std::string script;
        int fd;  // the one that is a non-blocking pipe; the other goes to a file
    };
    const Case cases[] = {{"standard output", long_script(60000, true), 1},
                          {"standard error", shared_script, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(script(), c.script);
        Tool_Run expected = run({"fr"});
        ASSERT_EQ(expected.exit_code, 0);
        const std::string json = read_file(locale());
        ASSERT_EQ(expected.out, status_lines() + json + "\nSaving to fr.sorn_locale\n");
        ASSERT_EQ(expected.err, c.fd == 2 ? warnings : "");

        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
        const int capacity = ::fcntl(ends[0], F_GETPIPE_SZ);
        ASSERT_GT(capacity, 0);
        int file_fd =
            ::open((root / "other").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_t pid = c.fd == 1 ? launch_tool(start(), {"fr"}, {}, ends[1], file_fd)
                              : launch_tool(start(), {"fr"}, {}, file_fd, ends[1]);
        ::close(ends[1]);

        // A pipe whose pages are all taken holds at least a quarter of its capacity. The wait
        // ends at the latest with the tool, which its alarm ends.
        int status = 0;
        bool ended = false;
        auto wait_for_full_pipe = [&] {
            while (!ended) {
                int held = 0;
                ::ioctl(ends[0], FIONREAD, &held);
                if (held >= capacity / 4 && is_asleep(pid)) return;
                ended = ::waitpid(pid, &status, WNOHANG) == pid;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        };
        std::string piped;
        std::vector<char> step(static_cast<std::size_t>(capacity) / 4);
        while (true) {
            wait_for_full_pipe();
            ssize_t got = ::read(ends[0], step.data(), step.size());
            if (got <= 0) break;
            piped.append(step.data(), static_cast<std::size_t>(got));
        }
        ::close(ends[0]);
        if (!ended) {
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        }
        ::close(file_fd);

        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(same_bytes(piped, c.fd == 1 ? expected.out : expected.err));
        EXPECT_TRUE(same_bytes(read_file(root / "other"), c.fd == 1 ? expected.err : expected.out));
        EXPECT_TRUE(same_bytes(read_file(locale()), json));
    }
}

// ----- Every allocation refused in turn -----

// Hands requests on to the heap, counting them, and refuses the one numbered `refused`.
class Refusing_Resource final : public std::pmr::memory_resource {
public:
    explicit Refusing_Resource(std::size_t refused) : refused_(refused) {}
    std::size_t requests = 0;

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (++requests == refused_) throw std::bad_alloc();
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
        std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    std::size_t refused_;
};

class Refused_Allocations : public Locale_Faults {
protected:
    // The tool's `main` in a child started in the layout, on a resource that refuses request
    // `refused` (none when 0) for all its memory.
    Main_Run run_main(std::vector<std::string> arguments, std::size_t refused) {
        fs::path out_path = root / "stdout";
        fs::path err_path = root / "stderr";
        int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int counted[2];
        EXPECT_EQ(::pipe2(counted, O_CLOEXEC), 0);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out_fd, 1);
            ::dup2(err_fd, 2);
            if (::chdir(start().c_str()) != 0) ::_exit(126);
            Refusing_Resource memory(refused);
            std::pmr::set_default_resource(&memory);
            tool::process = {.arguments = argv, .heap = &memory, .scratch = &memory};
            int status = tool::main();
            std::fflush(nullptr);
            if (::write(counted[1], &memory.requests, sizeof memory.requests) < 0) ::_exit(126);
            ::_exit(status);
        }
        ::close(counted[1]);
        Main_Run run;
        EXPECT_EQ(::waitpid(pid, &run.status, 0), pid);
        if (::read(counted[0], &run.requests, sizeof run.requests) != sizeof run.requests)
            run.requests = 0;
        ::close(counted[0]);
        ::close(out_fd);
        ::close(err_fd);
        run.err = read_file(err_path);
        return run;
    }
};

// The script without the line IDs written in it; a "#" without digits stays, as the author wrote
// it.
std::string without_line_ids(std::string_view text) {
    auto is_digit = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    std::string bare;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 2) == " #" && i + 2 < text.size() && is_digit(text[i + 2])) {
            for (i += 2; i + 1 < text.size() && is_digit(text[i + 1]); ++i) {
            }
            continue;
        }
        bare += text[i];
    }
    return bare;
}

// The sample script in both modes; the stamping gets it without its IDs, so that every line ID
// of it is stamped anew. Each run ends whole or in a failure that the tool or the library
// defines, and leaves the files as they were or whole.
TEST_F(Refused_Allocations, EndEachRunInOutOfMemoryOrADefinedFailure) {
    const fs::path sample = fs::path(QUILLOW_SOURCE_DIR) / "tests/manual/locale";
    const std::string stamped = read_file(sample / "locale.sorn");
    const std::string json = read_file(sample / "locales/en.sorn_locale");
    const std::set<std::string> defined = {
        "exit 0",          "Out of memory.",  "Could not allocate parser.",
        "id_error == nil", "ff_error == nil", "sp_error == nil"};
    struct Mode {
        const char* name;
        std::vector<std::string> arguments;
        std::string text;
        std::string new_script;  // after a whole run
        std::string new_locale;
    };
    const Mode modes[] = {{"stamping", {}, without_line_ids(stamped), stamped, old_locale},
                          {"export", {"fr"}, stamped, stamped, json}};
    ASSERT_NE(modes[0].text, stamped);
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        write_file(script(), mode.text);
        write_file(locale(), old_locale);
        Main_Run whole = run_main(mode.arguments, 0);
        ASSERT_EQ(outcome_of(whole), "exit 0") << whole.err;
        ASSERT_GT(whole.requests, 0u);
        ASSERT_TRUE(same_bytes(read_file(script()), mode.new_script));
        ASSERT_TRUE(same_bytes(read_file(locale()), mode.new_locale));

        std::map<std::string, int> outcomes;
        for (std::size_t refused = 1; refused <= whole.requests; ++refused) {
            SCOPED_TRACE("request " + std::to_string(refused) + " refused");
            write_file(script(), mode.text);
            write_file(locale(), old_locale);
            Main_Run run = run_main(mode.arguments, refused);
            std::string outcome = outcome_of(run);
            ++outcomes[outcome];
            EXPECT_TRUE(defined.contains(outcome)) << outcome;
            bool whole_run = outcome == "exit 0";
            EXPECT_TRUE(same_bytes(read_file(script()), whole_run ? mode.new_script : mode.text));
            EXPECT_TRUE(same_bytes(read_file(locale()), whole_run ? mode.new_locale : old_locale));
            expect_script_alone();
            EXPECT_EQ(entries_of(locales()), std::vector<std::string>{"fr.sorn_locale"});
        }
        std::string seen;
        for (const auto& [outcome, count] : outcomes)
            seen += outcome + ": " + std::to_string(count) + "; ";
        RecordProperty(mode.name, std::to_string(whole.requests) + " requests; " + seen);
    }
}

}  // namespace
