/*
 * Converts between integers and base-62 text through one digit alphabet, whose order sets each
 * digit's value: 0-9, then a-z, then A-Z.
 */
#include "quillow/lexer/line_id.hpp"

namespace quillow {

namespace {

constexpr std::string_view base62_digits =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The value of one base-62 digit, or -1 for any other byte.
constexpr std::array<int8_t, 256> base62_values = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (std::size_t i = 0; i < base62_digits.size(); ++i)
        values[static_cast<uint8_t>(base62_digits[i])] = static_cast<int8_t>(i);
    return values;
}();

}  // namespace

std::pair<uint64_t, bool> base62_to_decimal(std::string_view text) {
    // Keeps the index into `positional_value_buffer` inside its eight entries; an empty text
    // passes and gives {0, true}.
    if (text.size() > line_id_max_digits) return {0, false};
    uint64_t sum = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int8_t digit = base62_values[static_cast<uint8_t>(text[i])];
        if (digit < 0) return {sum, false};
        // The last digit weighs 1, so "1a" gives 1 * 62 + 10 = 72.
        sum += static_cast<uint64_t>(digit) * positional_value_buffer[text.size() - 1 - i];
    }
    return {sum, true};
}

std::string decimal_to_base62(uint64_t value) {
    std::string digits;
    // Runs at least once, so 0 still gets a digit; 72 pushes 'a', then '1', hence the reversed
    // copy below.
    do {
        digits.push_back(base62_digits[value % 62]);
        value /= 62;
    } while (value != 0);
    return {digits.rbegin(), digits.rend()};
}

}  // namespace quillow
