#include "src/main/installer_name.h"

#include <array>

namespace shell {
namespace {

constexpr std::array<std::string_view, 4> kInstallerSuffixes = {".exe", ".msi", ".appimage",
                                                                ".deb"};

bool is_kept(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool ends_with_lower_case(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) {
    return false;
  }
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (ascii_lower(tail[i]) != suffix[i]) {
      return false;
    }
  }
  return true;
}

std::expected<std::string, std::string> check_installer_name(std::string_view name) {
  if (const std::size_t separator = name.find_last_of("/\\"); separator != std::string_view::npos) {
    name.remove_prefix(separator + 1);
  }
  std::string kept;
  kept.reserve(name.size());
  for (char c : name) {
    if (is_kept(c)) {
      kept.push_back(c);
    }
  }
  const std::size_t first = kept.find_first_not_of('.');
  if (first == std::string::npos) {
    return std::unexpected(std::string(kBadInstallerName));
  }
  kept = kept.substr(first, kept.find_last_not_of('.') - first + 1);
  if (kept.size() > kMaxInstallerNameBytes) {
    return std::unexpected(std::string(kBadInstallerName));
  }
  for (std::string_view suffix : kInstallerSuffixes) {
    if (ends_with_lower_case(kept, suffix)) {
      return kept;
    }
  }
  return std::unexpected(std::string(kUnsupportedInstallerKind));
}

}  // namespace shell
