// The locale tool's driver: status lines, reading the script, choosing the mode.
#include "quillow/locale_generator/locale_generator.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <new>

#include "quillow/lexer/lexer.hpp"
#include "quillow/lexer/report.hpp"
#include "quillow/locale_generator/export.hpp"
#include "quillow/locale_generator/files.hpp"
#include "quillow/locale_generator/stamping.hpp"
#include "quillow/parser/parser.hpp"
#include "quillow/quillow.hpp"

namespace quillow_locale_generator {

using quillow::temp_assert;
using quillow::write_out;

Process process;

namespace {

constexpr const char* script_directory = "../tests/manual/locale/";
constexpr const char* script_path = "locale.sorn";

struct Outcome_Name {
    int error;
    std::string_view name;
};

// The failures printed by a name of their own; every other one prints its errno name.
constexpr Outcome_Name outcome_names[] = {
    {EPERM, "Permission_Denied"}, {EACCES, "Permission_Denied"},
    {ENOENT, "Not_Exist"},        {EEXIST, "Exist"},
    {ETIMEDOUT, "Timeout"},       {EPIPE, "Broken_Pipe"},
    {EBADF, "Invalid_File"},      {ENOMEM, "Out_Of_Memory"},
    {ENOSYS, "Unsupported"},
};

// Hands requests on and notes a refusal. The lexer and the parser answer some refused requests
// by leaving a text empty or a list without its items and going on; a run that wrote such a tree
// out would lose texts of the script.
class Refusal_Noting_Resource final : public std::pmr::memory_resource {
public:
    explicit Refusal_Noting_Resource(std::pmr::memory_resource* upstream) : upstream_(upstream) {}

    bool refused = false;

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        try {
            return upstream_->allocate(bytes, alignment);
        } catch (const std::bad_alloc&) {
            refused = true;
            throw;
        }
    }
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
        upstream_->deallocate(block, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    std::pmr::memory_resource* upstream_;
};

// A number that has no symbolic name is printed as the number.
void write_outcome(std::error_code error) {
    std::string_view name = outcome_name(error);
    if (name.empty()) {
        quillow::write_out_int(error.value());
    } else {
        write_out(name);
    }
}

}  // namespace

std::string_view outcome_name(std::error_code error) {
    if (!error) return "nil";
    for (const Outcome_Name& entry : outcome_names)
        if (entry.error == error.value()) return entry.name;
    const char* name = strerrorname_np(error.value());
    return name == nullptr ? std::string_view() : std::string_view(name);
}

int main() {
    // Past a file-size limit a write then fails, which the tool reports, instead of the signal
    // ending the run half way. A reader of standard output that goes away early must not stop the
    // file work either: the failed writes are reported once, at the end.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    std::error_code directory_error;
    std::filesystem::current_path(script_directory, directory_error);
    write_out("Setting working directory error: ");
    write_outcome(directory_error);
    write_out('\n');
    quillow::flush_output();

    // Every allocation failure of the run ends here: stamping and export write their files through
    // replacements, which leave the old files as they were.
    try {
        std::error_code query_error;
        std::filesystem::path directory = std::filesystem::current_path(query_error);
        write_out("Working directory is, error: ");
        write_out(directory.native());
        write_out(' ');
        write_outcome(query_error);
        write_out('\n');
        quillow::flush_output();

        quillow::initialize_environment();

        // The tokens and the syntax tree are views into the script, so it lives as long as the
        // run.
        Refusal_Noting_Resource parse_memory(process.heap);
        auto [script, script_ok] = read_whole_file(script_path, &parse_memory);
        temp_assert(script_ok, "Couldn't open file.");

        quillow::Lexer_Options options{};
        auto [lexer, lexer_ok] = quillow::lexer_create(script, options, &parse_memory);
        if (parse_memory.refused) throw std::bad_alloc();
        if (!lexer_ok) quillow::lexer_report_errors(lexer);

        auto [parser, parser_ok] = quillow::parser_create(lexer, &parse_memory);
        temp_assert(parser != nullptr);
        if (parse_memory.refused) throw std::bad_alloc();
        if (!parser_ok) quillow::parser_report_errors(parser);

        if (process.arguments.size() == 1) {
            export_locale(parser, process.arguments[0]);
        } else {
            stamp_line_ids(parser);
        }

        quillow::deinitialize_environment();
    } catch (const std::bad_alloc&) {
        temp_assert(false, "Out of memory.");
    }

    quillow::flush_output();
    if (quillow::output_failed()) {
        quillow::write_error("Couldn't write to standard output.\n");
        return 1;
    }
    return 0;
}

}  // namespace quillow_locale_generator
