#include "platform/own_executable.h"

#include <system_error>

namespace platform {

std::expected<std::filesystem::path, std::string> own_executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return std::unexpected(error.message());
  }
  return path;
}

}  // namespace platform
