// The files that the locale tool replaces: symbolic links in their place, their owner, group and
// mode, and files that the runner may not write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/tool_process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tool_process;

const std::string unstamped = "sorn s { a: \"x\" }\n";
const std::string stamped = "sorn s { a: \"x\" #1 }\n";
const std::string json = "{\n\t\"1\": \"x\"\n}";
const std::string old_locale = "{\n\t\"1\": \"The text of an earlier export\"\n}";
const std::string save_failed = "os.write_entire_file_from_bytes(save_path, id_data) == nil";

// The symbolic links of a directory, each with where it leads.
std::string links_in(const fs::path& directory) {
    std::string text;
    for (const std::string& name : entries_of(directory))
        if (fs::is_symlink(directory / name))
            text += name + " -> " + fs::read_symlink(directory / name).string() + "\n";
    return text;
}

// `links` symbolic links from `first` to `end`: `first` leads to "hop1" beside it, "hop1" to
// "hop2", and so on; the last one leads to `end`.
void make_chain(const fs::path& first, int links, const std::string& end) {
    for (int i = 0; i < links; ++i) {
        fs::path link = i == 0 ? first : first.parent_path() / ("hop" + std::to_string(i));
        fs::create_symlink(i == links - 1 ? end : "hop" + std::to_string(i + 1), link);
    }
}

struct Owner {
    uid_t user = 0;
    gid_t group = 0;
    bool operator==(const Owner&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Owner& owner) {
    return out << owner.user << ":" << owner.group;
}

Owner owner_of(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return {info.st_uid, info.st_gid};
}

class Replaced_Files : public Locale_Tool {
protected:
    fs::path locale() const { return locales() / "fr.sorn_locale"; }
};

// Linux follows 40 links on a path: a chain of 40 leads to its file, one of 41 does not.
TEST_F(Replaced_Files, LinksThatNeverReachAFileFailTheRunAndStay) {
    struct Case {
        const char* name;
        bool stamping;
        int links;
        std::string end;  // where the last link leads, beside the first
        bool end_exists;
        std::string fatal;  // empty where the run replaces the end
    };
    const Case cases[] = {
        {"a locale file linked to itself", false, 1, "fr.sorn_locale", false, save_failed},
        {"two locale links leading to each other", false, 2, "fr.sorn_locale", false, save_failed},
        {"41 links to a locale file", false, 41, "real", true, save_failed},
        {"41 links to no locale file", false, 41, "missing", false, save_failed},
        {"a script linked to itself", true, 1, "locale.sorn", false, "Couldn't open file."},
        {"41 links to a script", true, 41, "real", true, "Couldn't open file."},
        {"40 links to a locale file", false, 40, "real", true, ""},
        {"40 links to no locale file", false, 40, "missing", false, ""},
        {"a link to no locale file", false, 1, "missing", false, ""},
        {"40 links to a script", true, 40, "real", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(directory());
        fs::create_directories(locales());
        fs::path first = c.stamping ? script() : locale();
        if (!c.stamping) write_file(script(), stamped);
        if (c.end_exists)
            write_file(first.parent_path() / c.end, c.stamping ? unstamped : old_locale);
        make_chain(first, c.links, c.end);
        const std::string links = links_in(first.parent_path());
        const std::vector<std::string> entries = entries_of(first.parent_path());

        Tool_Run result =
            run(c.stamping ? std::vector<std::string>{} : std::vector<std::string>{"fr"});
        EXPECT_EQ(links_in(first.parent_path()), links);
        if (c.fatal.empty()) {
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.exit_code, 0);
            EXPECT_EQ(read_file(first.parent_path() / c.end), c.stamping ? stamped : json);
            std::vector<std::string> with_end = entries;
            if (!c.end_exists) with_end.push_back(c.end);
            std::sort(with_end.begin(), with_end.end());
            EXPECT_EQ(entries_of(first.parent_path()), with_end);
        } else {
            EXPECT_EQ(fatal_message(result.err), c.fatal);
            EXPECT_EQ(result.exit_code, 1);
            EXPECT_EQ(entries_of(first.parent_path()), entries);
            if (c.end_exists) {
                EXPECT_EQ(read_file(first.parent_path() / c.end),
                          c.stamping ? unstamped : old_locale);
            }
        }
    }
}

// Only root may give a file to another user; a member of the file's group may still give it that
// group. Changing the owner or group clears the set-ID bits, which root's file keeps all the same;
// a write by anyone else clears them, as it would in place. In a set-group-ID directory a new file
// takes the directory's group, whoever makes it: a file of the runner's own, of the runner's own
// group, keeps that group all the same.
TEST_F(Replaced_Files, AFileKeepsItsGroupWhereItsOwnerCannotBeKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "the runs change their user, which takes root";
    const Owner shared = {65534, 100};
    const Runner member = {65533, 65533, {100}};
    const Runner outsider = {65533, 65533, {}};
    struct Case {
        const char* name;
        bool unprivileged;
        Runner runner;
        Owner before;
        unsigned mode;
        bool set_group_id_directory;  // of group 100
        Owner owner;                  // after the run
        unsigned mode_after;
    };
    const Case cases[] = {
        {"root keeps the owner and the set-ID bits",
         false,
         {},
         shared,
         06775,
         false,
         shared,
         06775},
        {"a member of the group keeps the group",
         true,
         member,
         shared,
         0664,
         false,
         {65533, 100},
         0664},
        {"a member's write clears the set-group-ID bit",
         true,
         member,
         shared,
         02775,
         false,
         {65533, 100},
         0775},
        {"a runner outside the group gives its own",
         true,
         outsider,
         shared,
         0666,
         false,
         {65533, 65533},
         0666},
        {"root's file in a set-group-ID directory", false, {}, {0, 0}, 0644, true, {0, 0}, 0644},
        {"a member's own file in a set-group-ID directory",
         true,
         member,
         {65533, 65533},
         0664,
         true,
         {65533, 65533},
         0664},
    };
    for (bool stamping : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(stamping ? "stamping: " : "export: ") + c.name);
            fs::path file = stamping ? script() : locale();
            write_file(script(), stamping ? unstamped : stamped);
            write_file(locale(), old_locale);
            ASSERT_EQ(::chown(file.c_str(), c.before.user, c.before.group), 0);
            ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
            ASSERT_EQ(::chown(file.parent_path().c_str(), 0, 100), 0);
            ASSERT_EQ(::chmod(file.parent_path().c_str(), c.set_group_id_directory ? 02777 : 0777),
                      0);

            Tool_Run result =
                run(stamping ? std::vector<std::string>{} : std::vector<std::string>{"fr"},
                    {.unprivileged = c.unprivileged, .runner = c.runner});
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.exit_code, 0);
            EXPECT_EQ(read_file(file), stamping ? stamped : json);
            EXPECT_EQ(owner_of(file), c.owner);
            EXPECT_EQ(mode_of(file), c.mode_after);
        }
    }
}

// The export writes the locale file whole in its place: one that the runner could not write there
// is refused, as a script that it may not write is, and root may write any.
TEST_F(Replaced_Files, ALocaleFileTheRunnerMayNotWriteIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "the runs change their user, which takes root";
    struct Case {
        const char* name;
        bool unprivileged;
        Owner owner;
        unsigned mode;
        bool replaced;
    };
    const Case cases[] = {
        {"the runner's own file, read-only", true, {65534, 65534}, 0444, false},
        {"another's file that the runner may only read", true, {0, 0}, 0644, false},
        {"the runner's own writable file", true, {65534, 65534}, 0644, true},
        {"a read-only file written by root", false, {65534, 65534}, 0444, true},
    };
    write_file(script(), stamped);
    fs::permissions(locales(), fs::perms(0777));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(locale(), old_locale);
        ASSERT_EQ(::chown(locale().c_str(), c.owner.user, c.owner.group), 0);
        ASSERT_EQ(::chmod(locale().c_str(), c.mode), 0);
        Tool_Run result = run({"fr"}, {.unprivileged = c.unprivileged});
        EXPECT_EQ(result.out, status_lines() + json + "\nSaving to fr.sorn_locale\n");
        if (c.replaced) {
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.exit_code, 0);
            EXPECT_EQ(read_file(locale()), json);
        } else {
            EXPECT_EQ(fatal_message(result.err), save_failed);
            EXPECT_EQ(result.exit_code, 1);
            EXPECT_EQ(read_file(locale()), old_locale);
            EXPECT_EQ(owner_of(locale()), c.owner);
        }
        EXPECT_EQ(mode_of(locale()), c.mode);
        EXPECT_EQ(entries_of(locales()), std::vector<std::string>{"fr.sorn_locale"});
    }
}

}  // namespace
