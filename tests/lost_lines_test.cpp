// A line that the parser cannot read is never dropped in silence: the tool's stamping run reports
// it, and the scene around it gets no ID while the error stands.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/tool_process.hpp"

namespace {

using namespace tool_process;

// The header line of one error in the tool's report (the tool gives no path), and the summary.
std::string header(std::string_view position, std::string_view message) {
    return "(" + std::string(position) + ") \x1b[91mError\x1b[0m: " + std::string(message) + "\n";
}

std::string summary(int count) {
    return "\n \x1b[93m" + std::to_string(count) + "\x1b[0m syntax " +
           (count == 1 ? "error" : "errors") + " reported.\n";
}

// The report's header lines and its summary, without the source rows.
std::string headers_and_summary(std::string_view out) {
    std::string kept;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        end = end == std::string_view::npos ? out.size() : end + 1;
        std::string_view line = out.substr(start, end - start);
        if (line.starts_with("(") || line.find("reported.") != std::string_view::npos ||
            line == "\n")
            kept += line;
        start = end;
    }
    return kept;
}

// A scene before the one that holds the line, which the run still stamps.
constexpr std::string_view before = "sorn before {\n    k: \"before\"\n}\n";
constexpr std::string_view before_stamped = "sorn before {\n    k: \"before\" #1\n}\n";

std::string scene(std::string_view line) {
    return "sorn a {\n"
           "    k: \"first\"\n"
           "    " +
           std::string(line) +
           "\n"
           "    k: \"last\"\n"
           "}\n";
}

constexpr std::string_view expression = "Expected an expression.";
constexpr std::string_view separator = "Expected ',' or ')' after an argument.";
constexpr std::string_view piece = "Expected a string or a compile-time name.";

TEST_F(Locale_Tool, ALineThatCannotBeReadIsReported) {
    struct Case {
        std::string script;
        std::string report;
    };
    const Case cases[] = {
        {scene("k: \"important\" if a == )"), header("6:28", expression) + summary(1)},
        // The bad separator is consumed, and the ")" after it begins a statement of its own.
        {scene("k: f(1 2)"), header("6:12", separator) + header("6:13", expression) + summary(2)},
        {scene("k: f(1, )"), header("6:13", expression) + summary(1)},
        {scene("x = )"), header("6:9", expression) + summary(1)},
        {scene("wait )"), header("6:10", expression) + summary(1)},
        {scene(")"), header("6:5", expression) + summary(1)},
        {scene("]"), header("6:5", expression) + summary(1)},
        {scene(","), header("6:5", expression) + summary(1)},
        // A compile-time name without its text runs into the next line's actor.
        {scene("k: $shake"), header("7:5", piece) + summary(1)},
        {"var x = )\n" + scene("k: \"middle\""), header("4:9", expression) + summary(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        write_file(script(), std::string(before) + c.script);
        Tool_Run stamped = run();
        ASSERT_TRUE(stamped.out.starts_with(status_lines()));
        EXPECT_EQ(headers_and_summary(stamped.out.substr(status_lines().size())), c.report);
        EXPECT_EQ(stamped.err, "");
        EXPECT_EQ(stamped.exit_code, 0);
        // As after every syntax error, the declarations before it are stamped, and the one that
        // holds it is kept out with all after it until the error is mended.
        EXPECT_EQ(read_file(script()), std::string(before_stamped) + c.script);
    }
}

}  // namespace
