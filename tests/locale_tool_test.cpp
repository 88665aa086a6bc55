// The built locale tool, run as a process on scripts of every kind: its status lines, both modes
// and their failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillow/lexer/lexer.hpp"
#include "quillow/lexer/line_id.hpp"
#include "quillow/parser/parser.hpp"
#include "quillow/quillow.hpp"
#include "tests/tool_process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tool_process;

// The colour escapes as readable tags.
std::string name_escapes(std::string text) {
    // No tag contains an escape, so the order of the pairs does not matter and a later pass cannot
    // match what an earlier one put in.
    const std::pair<std::string_view, std::string_view> names[] = {
        {"\x1b[0m", "{/}"},       {"\x1b[90m", "{gray}"}, {"\x1b[91m", "{red}"},
        {"\x1b[93m", "{yellow}"}, {"\x1b[96m", "{cyan}"},
    };
    // The search resumes after the tag just written, not after the length of the escape, since the
    // two differ: "\x1b[93m2\x1b[0m" becomes "{yellow}2{/}".
    for (auto [escape, name] : names)
        for (std::size_t at = text.find(escape); at != std::string::npos;
             at = text.find(escape, at + name.size()))
            text.replace(at, escape.size(), name);
    return text;
}

// ----- The driver -----

TEST_F(Locale_Tool, StampsTheScriptAfterTheTwoStatusLines) {
    write_file(script(),
               "sorn night {\n"
               "    // the keeper wakes\n"
               "    mira: \"Who's there?\"\n"
               "    wait 1\n"
               "    tom: \"Only the wind.\"\n"
               "}\n");
    // An unusual mode, so that a rewritten script that came out with a common default such as 0644
    // would fail the mode check below.
    fs::permissions(script(), fs::perms(0640));
    Tool_Run first = run();
    EXPECT_EQ(first.out, status_lines());
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.exit_code, 0);
    // Only the two dialogues take an ID, counted from 1 in the order of the script; the comment,
    // the wait and the indentation must come through byte for byte.
    const std::string stamped =
        "sorn night {\n"
        "    // the keeper wakes\n"
        "    mira: \"Who's there?\" #1\n"
        "    wait 1\n"
        "    tom: \"Only the wind.\" #2\n"
        "}\n";
    EXPECT_EQ(read_file(script()), stamped);
    EXPECT_EQ(mode_of(script()), 0640u);
    // The whole listing is compared, so a temporary file left beside the script fails the test
    // too.
    EXPECT_EQ(entries_of(directory()), (std::vector<std::string>{"locale.sorn", "locales"}));

    // Two names do not select the export, which the other tests reach with exactly one argument:
    // nothing is printed after the status lines and no locale file appears. The script, already
    // stamped, must not gain second IDs.
    Tool_Run second = run({"en", "fr"});
    EXPECT_EQ(second.out, status_lines());
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(read_file(script()), stamped);
    EXPECT_TRUE(entries_of(locales()).empty());
}

// The failed change of directory is reported but does not end the run: the working directory stays
// where the run started, and the script lying there is the one that gets stamped.
TEST_F(Locale_Tool, GoesOnInTheStartDirectoryWhenTheScriptDirectoryIsMissing) {
    fs::path alone = root / "elsewhere" / "start";
    fs::create_directories(alone);
    write_file(alone / "locale.sorn", "sorn s { a: \"x\" }\n");
    Tool_Run result = run_in(alone, {});
    EXPECT_EQ(result.out,
              "Setting working directory error: Not_Exist\n"
              "Working directory is, error: " +
                  alone.string() + " nil\n");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(read_file(alone / "locale.sorn"), "sorn s { a: \"x\" #1 }\n");
}

// A regular file named "tests" stands where the path to the script needs a directory, so the
// system answers ENOTDIR instead of reporting a missing entry. That error is printed by its errno
// name, while a missing directory prints as Not_Exist. The script has no dialogue, so the run has
// nothing to write and still succeeds.
TEST_F(Locale_Tool, PrintsTheErrnoNameOfOtherFailures) {
    fs::path alone = root / "elsewhere" / "start";
    fs::create_directories(alone);
    write_file(root / "elsewhere" / "tests", "not a directory\n");
    write_file(alone / "locale.sorn", "var x = 1\n");
    Tool_Run result = run_in(alone, {});
    EXPECT_EQ(result.out,
              "Setting working directory error: ENOTDIR\n"
              "Working directory is, error: " +
                  alone.string() + " nil\n");
    EXPECT_EQ(result.exit_code, 0);
}

// Started in a directory that is removed before the run, beside no "tests" directory.
TEST_F(Locale_Tool, CannotReadTheScriptInARemovedDirectory) {
    fs::path gone = root / "elsewhere" / "start";
    fs::create_directories(gone);
    Tool_Run result = run_in(gone, {}, {.remove_start_directory = true});
    // The two spaces after "error:" are intended: the working directory no longer has a path, so
    // an empty one is printed between them, followed by the error in the place of "nil".
    EXPECT_EQ(result.out,
              "Setting working directory error: Not_Exist\n"
              "Working directory is, error:  Not_Exist\n");
    EXPECT_EQ(fatal_message(result.err), "Couldn't open file.");
    EXPECT_EQ(result.exit_code, 1);
}

TEST_F(Locale_Tool, RefusesAMissingScriptOrOneThatIsNoFile) {
    Tool_Run missing = run();
    EXPECT_EQ(missing.out, status_lines());
    EXPECT_EQ(fatal_message(missing.err), "Couldn't open file.");
    EXPECT_EQ(missing.exit_code, 1);

    // Linux lets a directory be opened for reading and fails only the read itself, so this covers
    // a different failure from the missing script, under the same message. It also takes the
    // export mode, where the first run took the stamping mode.
    fs::create_directory(script());
    Tool_Run directory_script = run({"en"});
    EXPECT_EQ(directory_script.out, status_lines());
    EXPECT_EQ(fatal_message(directory_script.err), "Couldn't open file.");
    EXPECT_EQ(directory_script.exit_code, 1);
}

// A sparse script of 1 PiB, linked from a file system that allows it: no machine can hold it,
// so reading it runs out of memory, which is a failed read.
TEST_F(Locale_Tool, RefusesAScriptTooLargeToRead) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer ends the process on a failed allocation itself";
#endif
    // mkstemp writes the name it chose over the six X's, so this must be a writable array and not
    // a pointer to a literal.
    char name[] = "/dev/shm/quillow_huge_XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0) GTEST_SKIP() << "no /dev/shm here";
    // 1 << 50 bytes is 1 PiB; the shift needs off_t because it would overflow an int. The outcome
    // is kept instead of asserted here, so that the descriptor is closed and the file removed
    // whichever way it went.
    bool sparse = ::ftruncate(fd, off_t{1} << 50) == 0;
    ::close(fd);
    fs::create_symlink(name, script());
    Tool_Run result;
    if (sparse) result = run();
    // This comes before the skip and the checks: GTEST_SKIP returns from the test, and the file
    // lies outside the test's own directory. The link to it dangles from here on, which no longer
    // matters once the run is over.
    fs::remove(name);
    if (!sparse) GTEST_SKIP() << "no sparse file of 1 PiB here";
    EXPECT_EQ(result.out, status_lines());
    EXPECT_EQ(fatal_message(result.err), "Couldn't open file.");
    EXPECT_EQ(result.exit_code, 1);
}

// The stray ';' and '~' give the count of two. Standard output carries only the summary, and the
// run ends there with the script untouched, unlike after syntax errors, which let either mode go
// on.
TEST_F(Locale_Tool, EndsAfterTheLexicalSummary) {
    const std::string text = "sorn s {\n    a: \"x\" ; b: \"y\" ~\n}\n";
    write_file(script(), text);
    Tool_Run result = run();
    EXPECT_EQ(name_escapes(result.out), status_lines() + "\n {yellow}2{/} lex errors reported.\n");
    EXPECT_EQ(fatal_message(result.err), "Can't parse from an unsuccessful lexer.");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(read_file(script()), text);
}

// The syntax report as the library prints it for `text`, with the tool's all-zero options.
std::string syntax_report(std::string_view text) {
    // Another test in the same process may have initialized the environment already, so it is done
    // only where needed.
    if (!quillow::environment_was_initialized()) quillow::initialize_environment();
    // A monotonic buffer gives nothing back before it is destroyed; being static, it keeps what
    // the lexer and parser allocated until the program ends, well past the report.
    static std::pmr::monotonic_buffer_resource memory;
    auto [lexer, lexer_ok] = quillow::lexer_create(text, {}, &memory);
    auto [parser, parser_ok] = quillow::parser_create(lexer, &memory);
    // This has to be an EXPECT: a failed ASSERT returns without a value, which does not compile in
    // a function that returns a string.
    EXPECT_FALSE(parser_ok);
    testing::internal::CaptureStdout();
    quillow::parser_report_errors(parser);
    // The flush must come before the capture is read, or report text still held in the library's
    // own buffer would be missing from the result.
    quillow::flush_output();
    return testing::internal::GetCapturedStdout();
}

// "var = 1" is the syntax error. The sorn before it is kept and the one after it is dropped, so
// the export holds ID 3 but not ID 9, and stamping skips "dropped too". Both modes print the
// report and still exit with 0.
TEST_F(Locale_Tool, RunsEitherModeOnTheDeclarationsKeptAfterSyntaxErrors) {
    const std::string text =
        "sorn first {\n"
        "    a: \"kept\" {\n"
        "        -> \"also kept\" #3\n"
        "    }\n"
        "}\n"
        "var = 1\n"
        "sorn second {\n"
        "    b: \"dropped\" #9\n"
        "    c: \"dropped too\"\n"
        "}\n";
    write_file(script(), text);
    const std::string report = syntax_report(text);
    // Without this, an empty report would let the comparisons below pass even if the tool printed
    // no errors at all.
    ASSERT_NE(report.find("Error"), std::string::npos);

    Tool_Run exported = run({"en"});
    EXPECT_EQ(exported.out, status_lines() + report +
                                "{\n\t\"3\": \"also kept\"\n}\n"
                                "Saving to en.sorn_locale\n");
    EXPECT_EQ(exported.err, "");
    EXPECT_EQ(exported.exit_code, 0);

    Tool_Run stamped = run();
    EXPECT_EQ(stamped.out, status_lines() + report);
    EXPECT_EQ(stamped.exit_code, 0);
    // The new ID is "a", not 4: the #9 in the dropped sorn still counts as taken, and 9 + 1 = 10
    // is the digit "a" in base 62. The search includes the opening quote, so it cannot match
    // inside "also kept"; 6 is the length of "kept" with both quotes.
    std::string expected = text;
    expected.replace(expected.find("\"kept\""), 6, "\"kept\" #a");
    EXPECT_EQ(read_file(script()), expected);
}

// ----- Stamping -----

TEST_F(Locale_Tool, WritesNothingWithoutDialogues) {
    // No final newline: a rewrite would add one.
    write_file(script(), "var x = 1\nsorn s { if x { wait 1 } }");
    Tool_Run result = run();
    EXPECT_EQ(result.out, status_lines());
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(read_file(script()), "var x = 1\nsorn s { if x { wait 1 } }");

    write_file(script(), "");
    Tool_Run empty = run();
    EXPECT_EQ(empty.out, status_lines());
    EXPECT_EQ(empty.err, "");
    EXPECT_EQ(empty.exit_code, 0);
    EXPECT_EQ(read_file(script()), "");
}

// The second script has no dialogue and would need no write, yet it is refused as well: that shows
// the check for writing comes before the dialogues are collected. The runs are unprivileged
// because root may write a file whatever its mode.
TEST_F(Locale_Tool, RefusesAReadOnlyScriptBeforeCollecting) {
    for (const char* text : {"sorn s { a: \"x\" }\n", "var x = 1\n"}) {
        write_file(script(), text);
        fs::permissions(script(), fs::perms(0444));
        Tool_Run result = run({}, {.unprivileged = true});
        EXPECT_EQ(result.out, status_lines());
        EXPECT_EQ(fatal_message(result.err), "f_error == nil");
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(read_file(script()), text);
        // Makes the file writable again for the next round's write_file, which a test process not
        // run as root could not do at 0444.
        fs::permissions(script(), fs::perms(0644));
    }
}

// The script passes the check for writing, so the run gets further than with a read-only one and
// fails with another message. It must not fall back to writing the script in place.
TEST_F(Locale_Tool, KeepsTheScriptWhenTheTemporaryFileCannotBeMade) {
    const std::string text = "sorn s { a: \"x\" }\n";
    write_file(script(), text);
    fs::permissions(script(), fs::perms(0666));  // writable, in a directory that is not
    Tool_Run result = run({}, {.unprivileged = true});
    EXPECT_EQ(result.out, status_lines());
    EXPECT_EQ(fatal_message(result.err), "Couldn't write the stamped script.");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(read_file(script()), text);
}

// Also where the limit's signal would end the process: the tool reports the failed write.
TEST_F(Locale_Tool, KeepsTheScriptWhenAWriteFails) {
    // The 100 lines of 66 bytes come to over 6600 bytes, past the limit of 4096 set below, so the
    // write fails with part of the text already out. The listing at the end shows that this
    // partial file is removed.
    std::string text = "sorn s {\n";
    for (int i = 0; i < 100; ++i)
        text += "    mira: \"A line long enough to fill the file beyond its limit.\"\n";
    text += "}\n";
    for (bool signal_ignored : {true, false}) {
        SCOPED_TRACE(signal_ignored ? "SIGXFSZ ignored" : "SIGXFSZ by default");
        write_file(script(), text);
        Tool_Run result =
            run({}, {.file_size_limit = 4096, .file_size_signal_ignored = signal_ignored});
        EXPECT_EQ(result.out, status_lines());
        EXPECT_EQ(fatal_message(result.err), "Couldn't write the stamped script.");
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(read_file(script()), text);
        EXPECT_EQ(entries_of(directory()), (std::vector<std::string>{"locale.sorn", "locales"}));
    }
}

// Far more stamps than one write takes pieces: every byte still lands in order.
TEST_F(Locale_Tool, StampsAScriptOfThousandsOfLinesWhole) {
    std::string text = "sorn s {\n";
    std::string stamped = text;
    for (int i = 1; i <= 3000; ++i) {
        std::string line = "    a: \"Line " + std::to_string(i) + "\"";
        text += line + "\n";
        stamped += line + " #" + quillow::decimal_to_base62(static_cast<uint64_t>(i)) + "\n";
    }
    text += "}";
    // The script ends without a newline and the expected text with one: the rewrite adds it.
    stamped += "}\n";
    write_file(script(), text);
    Tool_Run result = run();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(read_file(script()), stamped);
}

TEST_F(Locale_Tool, StampsTheTargetOfALinkAndKeepsTheLink) {
    fs::create_directories(root / "real");
    write_file(root / "real" / "locale.sorn", "sorn s { a: \"x\" }\n");
    // A relative link is resolved from its own directory, which lies three levels below the root.
    // Putting the new file in the link's place would turn it into a regular file, so the test
    // checks the link and its target separately, and both directories for leftovers.
    fs::create_symlink("../../../real/locale.sorn", script());
    Tool_Run result = run();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(fs::is_symlink(script()));
    EXPECT_EQ(read_file(root / "real" / "locale.sorn"), "sorn s { a: \"x\" #1 }\n");
    EXPECT_EQ(entries_of(root / "real"), std::vector<std::string>{"locale.sorn"});
    EXPECT_EQ(entries_of(directory()), (std::vector<std::string>{"locale.sorn", "locales"}));
}

// Z is the highest digit, so #ZZZZZZZY leaves one ID of eight digits. The second dialogue could
// take #ZZZZZZZZ, but the third has none left, and the run must then write nothing, not even the
// stamp that would still fit.
TEST_F(Locale_Tool, RefusesIdsOfMoreThanEightDigits) {
    const std::string text = "sorn s {\n    a: \"x\" #ZZZZZZZY\n    b: \"y\"\n    c: \"z\"\n}\n";
    write_file(script(), text);
    Tool_Run result = run();
    EXPECT_EQ(result.out, status_lines());
    EXPECT_EQ(fatal_message(result.err),
              "Line IDs are exhausted: a new ID would need more than eight digits.");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(read_file(script()), text);

    // The last readable ID is still given.
    write_file(script(), "sorn s {\n    a: \"x\" #ZZZZZZZY\n    b: \"y\"\n}\n");
    EXPECT_EQ(run().exit_code, 0);
    EXPECT_EQ(read_file(script()), "sorn s {\n    a: \"x\" #ZZZZZZZY\n    b: \"y\" #ZZZZZZZZ\n}\n");
}

// ----- Export -----

TEST_F(Locale_Tool, ExportsTheTextsByIdAndSavesThemWithMode644) {
    // The IDs are met in the order 2, 1, 2, 3 but exported by number. For the shared #2 the later
    // text wins, so the one with the tab is not in the output. The reply without an ID is left
    // out, and $rainbow becomes a prefix of its text.
    write_file(script(),
               "sorn s {\n"
               "    a: \"Tab\there, caf\xc3\xa9, \xce\xa9\" #2\n"
               "    a: $rainbow \"Bright\" #1 {\n"
               "        -> \"Same ID, met later\" #2\n"
               "        -> \"No ID\"\n"
               "    }\n"
               "    if x { a: \"Inside an if\" #3 }\n"
               "}\n");
    const std::string json =
        "{\n"
        "\t\"1\": \"[rainbow]Bright\",\n"
        "\t\"2\": \"Same ID, met later\",\n"
        "\t\"3\": \"Inside an if\"\n"
        "}";
    write_file(locales() / "fr.sorn_locale", "an older and much longer file that is replaced\n");
    Tool_Run result = run({"fr"});
    EXPECT_EQ(result.out, status_lines() + json + "\nSaving to fr.sorn_locale\n");
    // A shared ID is only a warning: it goes to standard error, and the run still saves and exits
    // with 0.
    EXPECT_EQ(result.err,
              "Line ID #2 is shared by lines 2 and 4; the locale keeps the text of line 4.\n");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(read_file(locales() / "fr.sorn_locale"), json);
    EXPECT_TRUE(is_valid_json(locales() / "fr.sorn_locale"));

    // No file of this name exists yet, so there is no earlier mode to keep and the check sees the
    // mode that a new locale file gets.
    Tool_Run fresh = run({"de"});
    EXPECT_EQ(fresh.exit_code, 0);
    EXPECT_EQ(mode_of(locales() / "de.sorn_locale"), 0644u);
}

TEST_F(Locale_Tool, EscapesTabsAndCharactersBeyondLatin1) {
    write_file(script(), "sorn s { a: \"Tab\there, caf\xc3\xa9, \xce\xa9\" #1 }\n");
    Tool_Run result = run({"en"});
    const std::string json = "{\n\t\"1\": \"Tab\\there, caf\xc3\xa9, \\u03a9\"\n}";
    EXPECT_EQ(result.out, status_lines() + json + "\nSaving to en.sorn_locale\n");
    EXPECT_EQ(read_file(locales() / "en.sorn_locale"), json);
    EXPECT_TRUE(is_valid_json(locales() / "en.sorn_locale"));
}

TEST_F(Locale_Tool, ExportsAnEmptyObjectWithoutIds) {
    // The bare "#" of the reply is accepted without an error but gives no ID, so this script
    // exports the same as an empty one. The blank line between the braces is where entries would
    // stand.
    for (const char* text : {"sorn s { a: \"x\" { -> \"y\" # } }\n", ""}) {
        write_file(script(), text);
        Tool_Run result = run({""});
        EXPECT_EQ(result.out, status_lines() + "{\n\n}\nSaving to .sorn_locale\n");
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(read_file(locales() / ".sorn_locale"), "{\n\n}");
        EXPECT_TRUE(is_valid_json(locales() / ".sorn_locale"));
        // The export must not stamp on the way: the dialogues without IDs stay as they were.
        EXPECT_EQ(read_file(script()), text);
    }
}

TEST_F(Locale_Tool, FailsToSaveWithoutTheLocalesDirectory) {
    write_file(script(), "sorn s { a: \"x\" #1 }\n");
    fs::remove(locales());
    Tool_Run result = run({"en"});
    // The JSON and the "Saving to" line are printed before the save is tried, so they appear in
    // full although it fails. The export does not create the directory.
    EXPECT_EQ(result.out, status_lines() + "{\n\t\"1\": \"x\"\n}\nSaving to en.sorn_locale\n");
    EXPECT_EQ(fatal_message(result.err),
              "os.write_entire_file_from_bytes(save_path, id_data) == nil");
    EXPECT_EQ(result.exit_code, 1);
}

// A pipe in the place of the locale file that nobody reads fails the save instead of blocking
// the run.
TEST_F(Locale_Tool, FailsToSaveIntoAPipe) {
    const std::string text = "sorn s { a: \"x\" #1 }\n";
    write_file(script(), text);
    ASSERT_EQ(::mkfifo((locales() / "en.sorn_locale").c_str(), 0644), 0);
    Tool_Run result = run({"en"});
    EXPECT_EQ(result.out, status_lines() + "{\n\t\"1\": \"x\"\n}\nSaving to en.sorn_locale\n");
    EXPECT_EQ(fatal_message(result.err),
              "os.write_entire_file_from_bytes(save_path, id_data) == nil");
    EXPECT_EQ(result.exit_code, 1);
    // The pipe must still be there: a replacement moved into its place would have left a regular
    // file and a run that seemed to succeed.
    EXPECT_TRUE(fs::is_fifo(locales() / "en.sorn_locale"));
    EXPECT_EQ(read_file(script()), text);
}

// The name is refused only after the JSON and the "Saving to" line are out, but before anything is
// written. From the locales directory "../escape" leads one level up, so that is where the last
// check looks for a file.
TEST_F(Locale_Tool, RefusesALocaleNameWithASlash) {
    write_file(script(), "sorn s { a: \"x\" #1 }\n");
    Tool_Run result = run({"../escape"});
    EXPECT_EQ(result.out,
              status_lines() + "{\n\t\"1\": \"x\"\n}\nSaving to ../escape.sorn_locale\n");
    EXPECT_EQ(fatal_message(result.err), "Locale name must not contain '/'.");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(entries_of(locales()).empty());
    EXPECT_FALSE(fs::exists(directory() / "escape.sorn_locale"));
}

// ----- The shipped sample -----

TEST_F(Locale_Tool, TheSampleIsStampedAndItsLocaleIsUpToDate) {
    const fs::path sample = fs::path(QUILLOW_SOURCE_DIR) / "tests/manual/locale";
    const std::string text = read_file(sample / "locale.sorn");
    // The runs work on a copy, so the sample in the source tree is not changed.
    write_file(script(), text);

    Tool_Run stamped = run();
    EXPECT_EQ(stamped.out, status_lines());
    EXPECT_EQ(stamped.exit_code, 0);
    // This fails when a dialogue is added to the sample without an ID: stamp the sample and commit
    // the result with it.
    EXPECT_EQ(read_file(script()), text);

    Tool_Run exported = run({"en"});
    EXPECT_EQ(exported.err, "");
    EXPECT_EQ(exported.exit_code, 0);
    // Compared byte for byte, so a text changed in the sample needs a new export of its English
    // locale as well. The empty standard error above also rules out IDs shared within the sample.
    EXPECT_EQ(read_file(locales() / "en.sorn_locale"),
              read_file(sample / "locales/en.sorn_locale"));
    EXPECT_TRUE(is_valid_json(locales() / "en.sorn_locale"));
    EXPECT_EQ(read_file(script()), text);
}

}  // namespace
