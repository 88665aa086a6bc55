// Line IDs: "#" and at most eight base-62 digits, most significant first.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quillow {

inline constexpr std::array<uint64_t, 8> positional_value_buffer = {
    1ull, 62ull, 3844ull, 238328ull, 14776336ull, 916132832ull, 56800235584ull, 3521614606208ull,
};

inline constexpr int line_id_max_digits = 8;
inline constexpr uint64_t line_id_limit = 3521614606208ull * 62;  // 62 to the 8th

std::pair<uint64_t, bool> base62_to_decimal(std::string_view text);

// The base-62 digits of `value`, most significant first, without leading zeros ("0" for 0).
std::string decimal_to_base62(uint64_t value);

}  // namespace quillow
