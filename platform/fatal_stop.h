// Ends the process at once after an error the program cannot recover from.
#pragma once

#include <string_view>

namespace platform {

// Writes message and a line feed to stderr, then aborts: nothing is unwound or cleaned up.
[[noreturn]] void fatal_stop(std::string_view message);

}  // namespace platform
