// The path of the running program's own executable file.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace platform {

// Read from /proc/self/exe; the error is the system's description of why it could not be read.
std::expected<std::filesystem::path, std::string> own_executable_path();

}  // namespace platform
