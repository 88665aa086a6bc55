#include "quillow/quillow.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace quillow {

Global global;
Logger context_logger = nullptr;

void log_message(Log_Level level, std::string_view message) {
    if (context_logger != nullptr) context_logger(level, message);
}

namespace {

// Built in place rather than assigned: a polymorphic allocator does not travel with a moved
// map, so an assigned table would stay on the allocator it was first made with.
void define_keywords(std::pmr::unordered_map<std::string_view, Token_Essence>& table,
                     std::span<const std::pair<std::string_view, Token_Essence>> entries) {
    std::destroy_at(&table);
    std::construct_at(&table, entries.size(), std::pmr::get_default_resource());
    for (const auto& [text, essence] : entries)
        table.emplace(text, essence);
}

constexpr std::pair<std::string_view, Token_Essence> keyword_entries[] = {
    {"var", {Token_Kind::Keyword_Var, {}}},           {"if", {Token_Kind::Keyword_If, {}}},
    {"for", {Token_Kind::Keyword_For, {}}},           {"then", {Token_Kind::Keyword_Then, {}}},
    {"actor", {Token_Kind::Keyword_Actor, {}}},       {"sorn", {Token_Kind::Keyword_Sorn, {}}},
    {"function", {Token_Kind::Keyword_Function, {}}}, {"enum", {Token_Kind::Keyword_Enum, {}}},
    {"jump", {Token_Kind::Keyword_Jump, {}}},         {"exit", {Token_Kind::Keyword_Exit, {}}},
    {"join", {Token_Kind::Keyword_Join, {}}},         {"wait", {Token_Kind::Keyword_Wait, {}}},
    {"async", {Token_Kind::Keyword_Async, {}}},       {"true", {Token_Kind::Number_Literal, 1.0}},
    {"false", {Token_Kind::Number_Literal, 0.0}},
};

bool output_lost = false;

// Writes all of `text`, or false when the descriptor refuses it. A descriptor set non-blocking by
// whoever handed it down refuses a write while a pipe is full: the write waits for room instead.
bool write_whole(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd room = {.fd = fd, .events = POLLOUT, .revents = 0};
            if (::poll(&room, 1, -1) >= 0 || errno == EINTR) continue;
            return false;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Straight to the descriptor in one write where the system takes it whole: through stdio a text
// larger than its buffer would go out in pieces. What the host left in stdio goes first.
void write_to_standard_output(std::string_view text) {
    std::fflush(stdout);
    if (!write_whole(STDOUT_FILENO, text)) output_lost = true;
}

// The buffer behind standard output, flushed at exit by its destructor.
struct Output_Buffer {
    std::string bytes;
    ~Output_Buffer() { flush(); }
    void flush() {
        write_to_standard_output(bytes);
        bytes.clear();
    }
};

Output_Buffer& output() {
    static Output_Buffer buffer;
    return buffer;
}

constexpr std::size_t output_flush_size = 1 << 16;

}  // namespace

void initialize_environment() {
    define_keywords(global.keywords, keyword_entries);
    register_builtin_functions();
}

// Gives all storage back to the allocator the tables were made with, which may end soon after;
// the empty tables left behind hold nothing and use the process heap, as at process start.
void deinitialize_environment() {
    std::destroy_at(&global.keywords);
    std::construct_at(&global.keywords, std::pmr::new_delete_resource());
    std::destroy_at(&global.builtin_functions);
    std::construct_at(&global.builtin_functions, std::pmr::new_delete_resource());
}

bool environment_was_initialized() {
    return !global.keywords.empty();
}

// Makes nothing on the heap: a fatal check also ends a run whose memory is exhausted. A line
// longer than its room is cut, and still ends in a newline.
void fatal(std::string_view message, Source_Location location) {
    std::array<char, 4096> line;
    std::size_t length = 0;
    auto append = [&](std::string_view text) {
        std::size_t room = line.size() - 1 - length;
        std::size_t taken = std::min(text.size(), room);
        std::copy_n(text.data(), taken, line.data() + length);
        length += taken;
    };
    auto append_number = [&](uint32_t number) {
        char digits[16];
        auto result = std::to_chars(digits, digits + sizeof digits, number);
        append(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
    };
    append(location.file);
    append("(");
    append_number(location.line);
    if (location.column != 0) {
        append(":");
        append_number(location.column);
    }
    append(") runtime assertion");
    if (!message.empty()) {
        append(": ");
        append(message);
    }
    line[length++] = '\n';
    write_error(std::string_view(line.data(), length));
    std::_Exit(1);
}

void write_out(std::string_view text) {
    auto& buffer = output();
    // A text as large as the buffer goes out as it is, after what the buffer holds.
    if (text.size() >= output_flush_size) {
        buffer.flush();
        write_to_standard_output(text);
        return;
    }
    buffer.bytes.append(text);
    if (buffer.bytes.size() >= output_flush_size) buffer.flush();
}

void write_out(char c) {
    auto& buffer = output();
    buffer.bytes.push_back(c);
    if (buffer.bytes.size() >= output_flush_size) buffer.flush();
}

void write_out_int(int64_t value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    write_out(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void write_out_blanks(int64_t count) {
    if (count <= 0) return;
    output().bytes.append(static_cast<std::size_t>(count), ' ');
    if (output().bytes.size() >= output_flush_size) output().flush();
}

bool output_failed() {
    return output_lost || std::ferror(stdout);
}

void flush_output() {
    output().flush();
}

// What a host left in stdio's buffer for standard error goes first.
bool write_error(std::string_view text) {
    flush_output();
    std::fflush(stderr);
    return write_whole(STDERR_FILENO, text);
}

}  // namespace quillow
