// The built locale tool, run as a process on scripts whose lines share line IDs: the export warns
// on standard error, once per shared ID, and writes what it always wrote.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tool_process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tool_process;

struct Shared_Case {
    const char* name;
    const char* script;
    const char* json;  // standard output between the status lines and "Saving to", and the file
    const char* warnings;
};

const Shared_Case shared_cases[] = {
    {"a copy-pasted line",
     "sorn inn {\n"
     "    mira: \"Welcome in.\" #1\n"
     "    tom: \"A room, please.\" #2\n"
     "    mira: \"Welcome back.\" #1\n"
     "}\n",
     "{\n"
     "\t\"1\": \"Welcome back.\",\n"
     "\t\"2\": \"A room, please.\"\n"
     "}",
     "Line ID #1 is shared by lines 2 and 4; the locale keeps the text of line 4.\n"},
    {"three lines, and two IDs shared",
     "sorn night {\n"
     "    mira: \"Who's there?\" #a {\n"
     "        -> \"A friend.\" #1\n"
     "        -> \"Nobody.\" #a\n"
     "    }\n"
     "    tom: \"Only the wind.\" #2\n"
     "    if cold { tom: \"Brr.\" #1 }\n"
     "}\n"
     "sorn dawn {\n"
     "    mira: \"Morning.\" #a\n"
     "}\n",
     "{\n"
     "\t\"1\": \"Brr.\",\n"
     "\t\"2\": \"Only the wind.\",\n"
     "\t\"10\": \"Morning.\"\n"
     "}",
     "Line ID #1 is shared by lines 3 and 7; the locale keeps the text of line 7.\n"
     "Line ID #a is shared by lines 2, 4 and 10; the locale keeps the text of line 10.\n"},
    {"IDs far apart",
     "sorn s {\n"
     "    a: \"first\" #ZZZZZZZZ\n"
     "    a: \"low\" #1\n"
     "    a: \"second\" #ZZZZZZZZ\n"
     "}\n",
     "{\n"
     "\t\"1\": \"low\",\n"
     "\t\"218340105584895\": \"second\"\n"
     "}",
     "Line ID #ZZZZZZZZ is shared by lines 2 and 4; the locale keeps the text of line 4.\n"},
    {"no ID shared",
     "sorn s {\n"
     "    a: \"c\" #3\n"
     "    a: \"a\" #1 { -> \"b\" #2 }\n"
     "    a: \"far\" #ZZZZZZZZ\n"
     "    a: \"none\" { -> \"bare\" # }\n"
     "}\n",
     "{\n"
     "\t\"1\": \"a\",\n"
     "\t\"2\": \"b\",\n"
     "\t\"3\": \"c\",\n"
     "\t\"218340105584895\": \"far\"\n"
     "}",
     ""},
};

// The warnings are all the export adds: the script, standard output, the locale file and the exit
// status are what they were before the tool warned.
TEST_F(Locale_Tool, WarnsOncePerSharedIdAndWritesTheSameLocale) {
    for (const Shared_Case& c : shared_cases) {
        SCOPED_TRACE(c.name);
        write_file(script(), c.script);
        Tool_Run result = run({"fr"});
        EXPECT_EQ(result.err, c.warnings);
        EXPECT_EQ(result.out, status_lines() + c.json + "\nSaving to fr.sorn_locale\n");
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(read_file(locales() / "fr.sorn_locale"), c.json);
        EXPECT_EQ(read_file(script()), c.script);
    }
}

// The locale file is replaced only when whole, so a warning about it comes after that and never
// stands beside a failed save.
TEST_F(Locale_Tool, DoesNotWarnWhenTheSaveFails) {
    write_file(script(), shared_cases[0].script);
    fs::remove(locales());
    Tool_Run result = run({"fr"});
    EXPECT_EQ(fatal_message(result.err),
              "os.write_entire_file_from_bytes(save_path, id_data) == nil");
    EXPECT_EQ(result.exit_code, 1);
}

}  // namespace
