// The locale tool's driver: status lines, reading the script, choosing the mode.
#pragma once

#include <memory_resource>
#include <span>
#include <string_view>
#include <system_error>

namespace quillow_locale_generator {

// What the process entry hands to `main`: the arguments after the program name, and the two
// allocators of the run. Both allocators live until the process entry returns.
struct Process {
    std::span<char* const> arguments;
    std::pmr::memory_resource* heap = std::pmr::new_delete_resource();     // script, lexer, parser
    std::pmr::memory_resource* scratch = std::pmr::new_delete_resource();  // texts the tool makes
};

extern Process process;

// One run: exactly one argument exports the locale of that name, any other count stamps. Returns
// the exit status of a run that ends without a fatal check.
int main();

// "nil", the name of one of the common failures, or the error number's symbolic name.
std::string_view outcome_name(std::error_code error);

}  // namespace quillow_locale_generator
