#include "platform/own_executable.h"

#include <string_view>
#include <system_error>

namespace platform {

std::expected<std::filesystem::path, std::string> own_executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return std::unexpected(error.message());
  }
  // Once the file has been replaced (an upgrade), the link names the old one with this suffix; the
  // program now at the path is the one to start.
  constexpr std::string_view kReplacedSuffix = " (deleted)";
  const std::string& text = path.native();
  if (text.ends_with(kReplacedSuffix) && !std::filesystem::exists(path, error)) {
    path = text.substr(0, text.size() - kReplacedSuffix.size());
  }
  return path;
}

}  // namespace platform
