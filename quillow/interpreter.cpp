#include "quillow/interpreter.hpp"

namespace quillow {

void register_builtin_functions() {}

}  // namespace quillow
