#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory_resource>
#include <string>
#include <string_view>

#include "quillow/quillow.hpp"

namespace quillow {
namespace {

TEST(Environment, KeywordTableAfterInitialisation) {
    EXPECT_FALSE(environment_was_initialized());
    initialize_environment();
    ASSERT_TRUE(environment_was_initialized());
    EXPECT_EQ(global.keywords.size(), 15u);

    auto lookup = [](std::string_view text) { return global.keywords.find(text); };
    ASSERT_NE(lookup("true"), global.keywords.end());
    EXPECT_EQ(lookup("true")->second.kind, Token_Kind::Number_Literal);
    EXPECT_EQ(std::get<double>(lookup("true")->second.value), 1.0);
    EXPECT_EQ(std::get<double>(lookup("false")->second.value), 0.0);
    EXPECT_EQ(lookup("sorn")->second.kind, Token_Kind::Keyword_Sorn);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(lookup("sorn")->second.value));
    for (auto text : {"If", "TRUE", "print"})
        EXPECT_EQ(lookup(text), global.keywords.end());

    // A second call rebuilds the table rather than adding to it.
    initialize_environment();
    EXPECT_EQ(global.keywords.size(), 15u);

    deinitialize_environment();
    EXPECT_FALSE(environment_was_initialized());
}

// Counts the bytes that are taken from it and not yet given back.
struct Counting_Resource : std::pmr::memory_resource {
    int64_t outstanding = 0;
    int64_t allocations = 0;

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        outstanding += static_cast<int64_t>(bytes);
        ++allocations;
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
        outstanding -= static_cast<int64_t>(bytes);
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

// The tables live in the allocator that is the default when the environment is built, and the
// tear-down gives all of it back there, so a heap that ends with the caller may hold them.
TEST(Environment, TablesLiveInTheDefaultAllocatorOfInitialisation) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Counting_Resource heap;
        std::pmr::memory_resource* previous = std::pmr::set_default_resource(&heap);
        initialize_environment();
        std::pmr::set_default_resource(previous);

        EXPECT_EQ(global.keywords.get_allocator().resource(), &heap);
        EXPECT_EQ(global.builtin_functions.get_allocator().resource(), &heap);
        EXPECT_GT(heap.allocations, 0);
        // Growth takes from the same allocator.
        int64_t before = heap.allocations;
        create_builtin_function("wave", nullptr, "", "");
        EXPECT_GT(heap.allocations, before);

        deinitialize_environment();
        EXPECT_EQ(heap.outstanding, 0);
        EXPECT_FALSE(environment_was_initialized());
    }
}

TEST(Environment, TokenKindNames) {
    EXPECT_EQ(token_kind_name(Token_Kind::Invalid), "Invalid");
    EXPECT_EQ(token_kind_name(Token_Kind::Greater_Than_Equal), ">= ");
    EXPECT_EQ(token_kind_name(Token_Kind::Lesser_Than_Equal), "<= ");
    EXPECT_EQ(token_kind_name(Token_Kind::Identifier), "an identifier");
    EXPECT_EQ(token_kind_name(Token_Kind::Line_ID), "line id");
    EXPECT_EQ(token_kind_name(Token_Kind::Keyword_Sorn), "sorn");
    EXPECT_EQ(token_kind_name(Token_Kind::Keyword_Async), "async");
    EXPECT_EQ(static_cast<int64_t>(Token_Kind::Keyword_Async), 44);
    EXPECT_EQ(static_cast<int64_t>(Token_Kind::Equal_Equal), 26);
}

TEST(Output, KeepsTheOrderOfSmallAndLargeTexts) {
    const std::string large(200000, 'b');
    testing::internal::CaptureStdout();
    write_out("a");
    write_out(large);
    write_out('c');
    write_out_int(-12);
    flush_output();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a" + large + "c-12");
}

// A failed write is remembered, and the writes after it still go out: the child writes into a
// full device, then into a pipe whose other end it keeps.
TEST(Output, RemembersAWriteThatFailed) {
    auto child = [] {
        int full = ::open("/dev/full", O_WRONLY);
        if (full < 0 || ::dup2(full, STDOUT_FILENO) < 0) std::_Exit(3);
        bool before = output_failed();
        write_out("lost");
        flush_output();
        int ends[2];
        if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) std::_Exit(3);
        write_out("kept");
        flush_output();
        char bytes[8] = {};
        bool kept = ::read(ends[0], bytes, 4) == 4 && std::string_view(bytes) == "kept";
        std::_Exit(!before && output_failed() && kept ? 0 : 2);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

TEST(FatalCheck, WritesOneLineAndExitsWithStatusOne) {
    // Standard output written before the check is out first; the check itself goes to stderr.
    EXPECT_EXIT(
        {
            write_out("before");
            temp_assert(false, "f_error == nil", Source_Location{"tool/main.cpp", 12, 7});
        },
        testing::ExitedWithCode(1),
        "^tool/main\\.cpp\\(12:7\\) runtime assertion: f_error == nil\n$");
    EXPECT_EXIT(temp_assert(false, "", Source_Location{"a.cpp", 3, 0}), testing::ExitedWithCode(1),
                "^a\\.cpp\\(3\\) runtime assertion\n$");
    EXPECT_EXIT(not_implemented(Source_Location{"b.cpp", 5, 1}), testing::ExitedWithCode(1),
                "^b\\.cpp\\(5:1\\) runtime assertion: This feature is not implemented\\.\n$");
}

// The location that a defaulted argument takes, the same default as temp_assert's. Called in the
// same macro invocation and on the same line as a check, it names the line that the compiler
// gives the check's own default, whichever line of a macro invocation that is (g++ 12: the line
// of the call; clang 14: the invocation's last line).
Source_Location location_here(Source_Location location = Source_Location::current()) {
    return location;
}

std::string check_at(Source_Location location, std::string_view message) {
    return "environment_test\\.cpp\\(" + std::to_string(location.line) +
           ":[0-9]+\\) runtime assertion: " + std::string(message) + "\n$";
}

TEST(FatalCheck, DefaultLocationIsTheCaller) {
    // Each check and its expected location stand on one line.
    const auto exits = testing::ExitedWithCode(1);
    const char* not_implemented_message = "This feature is not implemented\\.";
    EXPECT_EXIT(temp_assert(false, "m"), exits, check_at(location_here(), "m"));
    EXPECT_EXIT(not_implemented(), exits, check_at(location_here(), not_implemented_message));
    temp_assert(true, "never printed");
}

}  // namespace
}  // namespace quillow
