/*
 * Checks the base-62 form of line IDs both ways: fixed texts through the decoder, fixed numbers
 * through the encoder, then numbers through both, which must come back unchanged. Digits rank 0-9,
 * a-z, A-Z, so case matters.
 */
#include <gtest/gtest.h>

#include <random>

#include "quillow/lexer/line_id.hpp"

namespace quillow {
namespace {

struct Decode_Case {
    std::string_view text;
    // Compared for refused texts too: "12_" must give 1 * 3844 + 2 * 62 = 3968 beside the false.
    uint64_t value;
    bool ok;
};

TEST(LineId, Decoding) {
    constexpr uint64_t largest = line_id_limit - 1;  // eight "Z"
    const Decode_Case cases[] = {
        {"", 0, true},
        {"0", 0, true},
        {"00000000", 0, true},
        {"000000000", 0, false},  // nine bytes fail before any digit is read
        {"111111111", 0, false},
        {"z", 35, true},
        {"Z", 61, true},
        {"a", 10, true},
        {"A", 36, true},
        {"10", 62, true},
        {"100", 3844, true},
        {"ff", 945, true},
        {"1aZ", 1 * 3844 + 10 * 62 + 61, true},
        {"ZZZZZZZZ", largest, true},
        {"10000000", 3521614606208ull, true},
        {"1-", 62, false},  // the partial sum, the 1 at its weight in a two-byte text
        {"12_", 3844 + 2 * 62, false},
        {"\xc3\xa9", 0, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(base62_to_decimal(test.text), (std::pair<uint64_t, bool>{test.value, test.ok}));
    }
}

TEST(LineId, EncodingMostSignificantDigitFirstWithoutLeadingZeros) {
    EXPECT_EQ(decimal_to_base62(0), "0");
    EXPECT_EQ(decimal_to_base62(35), "z");
    EXPECT_EQ(decimal_to_base62(61), "Z");
    EXPECT_EQ(decimal_to_base62(62), "10");
    EXPECT_EQ(decimal_to_base62(945), "ff");
    EXPECT_EQ(decimal_to_base62(line_id_limit - 1), "ZZZZZZZZ");
    // The encoder doesn't stop at the limit: one past the largest ID takes nine digits, a length
    // the decoder refuses.
    EXPECT_EQ(decimal_to_base62(line_id_limit), "100000000");
}

TEST(LineId, RoundTrip) {
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    // Neighbours where the text grows by a digit: 61 is "Z" and 62 "10", 3843 is "ZZ" and 3844
    // "100".
    std::vector<uint64_t> values = {0, 1, 61, 62, 63, 3843, 3844, line_id_limit - 1};
    for (int i = 0; i < 10000; ++i)
        values.push_back(random() % line_id_limit);
    for (uint64_t value : values) {
        std::string text = decimal_to_base62(value);
        ASSERT_LE(text.size(), static_cast<std::size_t>(line_id_max_digits));
        EXPECT_EQ(base62_to_decimal(text), (std::pair<uint64_t, bool>{value, true})) << text;
    }
}

}  // namespace
}  // namespace quillow
