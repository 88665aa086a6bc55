// The process-wide environment, the fatal check and buffered standard output.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <unordered_map>

#include "quillow/interpreter.hpp"
#include "quillow/lexer/token.hpp"

#if !defined(__clang__)
#include <source_location>
#endif

namespace quillow {

struct Global {
    std::pmr::unordered_map<std::string_view, Token_Essence> keywords;
    std::pmr::unordered_map<std::string_view, Value> builtin_functions;
    const std::array<std::string_view, token_kind_count>& token_kind_names =
        quillow::token_kind_names;
};

extern Global global;

void initialize_environment();
void deinitialize_environment();
bool environment_was_initialized();

inline constexpr std::string_view environment_message =
    "Environment was not initialized. Call initialize_environment() before any other quillow "
    "function.";

// Where a fatal check was called from. Defaults to the caller's location: clang 14 cannot build
// std::source_location from libstdc++ 12, and g++ 12 lacks __builtin_COLUMN, so each compiler
// takes the form it has.
struct Source_Location {
    const char* file = "";
    uint32_t line = 0;
    uint32_t column = 0;

#if defined(__clang__)
    static constexpr Source_Location current(const char* file = __builtin_FILE(),
                                             uint32_t line = __builtin_LINE(),
                                             uint32_t column = __builtin_COLUMN()) {
        return {file, line, column};
    }
#else
    static constexpr Source_Location current(
        std::source_location location = std::source_location::current()) {
        return {location.file_name(), location.line(), location.column()};
    }
#endif
};

// Writes "path(line:column) runtime assertion: message" to standard error, after flushing
// standard output, and ends the process with status 1 without clean-up.
[[noreturn]] void fatal(std::string_view message, Source_Location location);

inline void temp_assert(bool condition, std::string_view message = {},
                        Source_Location location = Source_Location::current()) {
    if (!condition) fatal(message, location);
}

[[noreturn]] inline void not_implemented(Source_Location location = Source_Location::current()) {
    fatal("This feature is not implemented.", location);
}

// The logger of the calling context. By default it discards every message; a caller that wants
// the messages sets `context_logger`.
enum class Log_Level { Info, Error };
using Logger = void (*)(Log_Level level, std::string_view message);
extern Logger context_logger;
void log_message(Log_Level level, std::string_view message);

// Standard output goes through one process-wide buffer. It is flushed before anything is written
// to standard error, when it grows large, by flush_output, and at exit. A flush writes what stdio
// holds for stdout first, then the buffer to the descriptor in one write.
void write_out(std::string_view text);
void write_out(char c);
void write_out_int(int64_t value);
void write_out_blanks(int64_t count);
void flush_output();
// Whether some of what was written to standard output could not be written (a closed pipe, a full
// disk): what a failed write held is dropped, and writing goes on.
bool output_failed();
// Writes `text` whole to standard error, after standard output and what stdio holds for standard
// error. False when it cannot be written.
bool write_error(std::string_view text);

}  // namespace quillow
