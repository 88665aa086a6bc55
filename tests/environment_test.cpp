#include <gtest/gtest.h>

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

TEST(FatalCheck, DefaultLocationIsTheCaller) {
    int line = __LINE__ + 1;
    EXPECT_EXIT(temp_assert(false, "m"), testing::ExitedWithCode(1),
                std::string("environment_test\\.cpp\\(") + std::to_string(line) +
                    ":[0-9]+\\) runtime assertion: m\n$");
    temp_assert(true, "never printed");
}

}  // namespace
}  // namespace quillow
