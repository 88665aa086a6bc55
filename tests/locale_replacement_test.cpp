// The replacement's hidden name beside the file it replaces: how long it may be, and runs that
// write beside one another. Each case runs where the replacement gets its name only at the end
// and, where /proc can be hidden, where it is named from the start.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tool_process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tool_process;

const std::string save_failed = "os.write_entire_file_from_bytes(save_path, id_data) == nil";

// Under the address sanitizer a third of the script takes as long.
#if defined(__SANITIZE_ADDRESS__)
constexpr int long_script_lines = 20000;
#else
constexpr int long_script_lines = 60000;
#endif

class Locale_Replacement : public Locale_Tool {};

std::string mode_name(bool proc_hidden) {
    return proc_hidden ? "named from the start" : "named at the end";
}

// The file's name may be as long as the system allows, 255 bytes: the hidden name then keeps
// only as much of it as fits, 239 bytes, and a run still removes a leftover of that name.
TEST_F(Locale_Replacement, ALocaleFileOfTheLongestNameIsSaved) {
    write_file(script(), "sorn s { a: \"x\" #1 }\n");
    struct Case {
        std::size_t name_length;
        bool saved;
    };
    for (bool proc_hidden : {false, true}) {
        if (const char* why = proc_hidden ? why_proc_cannot_be_hidden() : nullptr)
            GTEST_SKIP() << why;
        for (Case c : {Case{100, true}, Case{228, true}, Case{243, true}, Case{244, false}}) {
            SCOPED_TRACE(mode_name(proc_hidden) + ", " + std::to_string(c.name_length) + " bytes");
            const std::string name(c.name_length, 'n');
            const std::string file = name + ".sorn_locale";
            const std::string left = "." + file.substr(0, 239) + ".quillow-ABC123";
            if (c.saved) write_file(locales() / left, "left by a killed run");
            Tool_Run result = run({name}, {.proc_hidden = proc_hidden});
            if (c.saved) {
                EXPECT_EQ(result.err, "");
                EXPECT_EQ(result.exit_code, 0);
                EXPECT_EQ(read_file(locales() / file), "{\n\t\"1\": \"x\"\n}");
                EXPECT_EQ(entries_of(locales()), std::vector<std::string>{file});
            } else {
                EXPECT_EQ(fatal_message(result.err), save_failed);
                EXPECT_EQ(result.exit_code, 1);
                EXPECT_EQ(entries_of(locales()), std::vector<std::string>{});
            }
            fs::remove_all(locales());
            fs::create_directory(locales());
        }
    }
}

// A run stopped while it writes its replacement holds it through another run, which replaces the
// same file meanwhile; then it goes on. Pairs started together follow. Every run succeeds, and
// the file is whole and alone.
TEST_F(Locale_Replacement, RunsBesideEachOtherLeaveEachOthersReplacementsAlone) {
    struct Mode {
        const char* name;
        std::vector<std::string> arguments;
        std::string text;
        fs::path target;
        std::vector<std::string> entries;
    };
    const Mode modes[] = {
        {"stamping",
         {},
         long_script(long_script_lines, false),
         script(),
         {"locale.sorn", "locales"}},
        {"export",
         {"fr"},
         long_script(long_script_lines, true),
         locales() / "fr.sorn_locale",
         {"fr.sorn_locale"}},
    };
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (const Mode& mode : modes) {
        write_file(script(), mode.text);
        ASSERT_EQ(run(mode.arguments).exit_code, 0);
        const std::string result = read_file(mode.target);
        for (bool proc_hidden : {false, true}) {
            if (const char* why = proc_hidden ? why_proc_cannot_be_hidden() : nullptr)
                GTEST_SKIP() << why;
            SCOPED_TRACE(std::string(mode.name) + ", " + mode_name(proc_hidden));
            const Run_Options options = {.proc_hidden = proc_hidden};

            // A run that ends before it is seen writing is tried again.
            bool stopped = false;
            for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
                write_file(script(), mode.text);
                pid_t first = launch_tool(start(), mode.arguments, options, null_fd, null_fd);
                int status = 0;
                stopped = stop_at_replacement_size(first, mode.target, 0, &status);
                if (stopped) {
                    Tool_Run second = run(mode.arguments, options);
                    EXPECT_EQ(second.err, "");
                    EXPECT_EQ(second.exit_code, 0);
                    ::kill(first, SIGCONT);
                    ASSERT_EQ(::waitpid(first, &status, 0), first);
                }
                EXPECT_EQ(wait_status_text(status), "exit 0");
                EXPECT_EQ(read_file(mode.target), result);
                EXPECT_EQ(entries_of(mode.target.parent_path()), mode.entries);
            }
            EXPECT_TRUE(stopped);

            for (int pair = 0; pair < 5; ++pair) {
                write_file(script(), mode.text);
                pid_t first = launch_tool(start(), mode.arguments, options, null_fd, null_fd);
                pid_t second = launch_tool(start(), mode.arguments, options, null_fd, null_fd);
                EXPECT_EQ(wait_for_exit(first), 0);
                EXPECT_EQ(wait_for_exit(second), 0);
                EXPECT_EQ(read_file(mode.target), result);
                EXPECT_EQ(entries_of(mode.target.parent_path()), mode.entries);
            }
        }
    }
    ::close(null_fd);
}

}  // namespace
