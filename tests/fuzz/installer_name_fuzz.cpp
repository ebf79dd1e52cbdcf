// An accepted installer name is 1 to 128 bytes of ASCII letters, digits, "-", "." and "_", has no
// dot at either end and ends, in any letter case, with ".exe", ".msi", ".appimage" or ".deb".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/main/installer_name.h"

namespace {

bool allowed(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

bool ends_with_installer_suffix(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return name.ends_with(".exe") || name.ends_with(".msi") || name.ends_with(".appimage") ||
         name.ends_with(".deb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto checked = shell::check_installer_name(input);
  if (!checked) {
    if (checked.error() != shell::kBadInstallerName &&
        checked.error() != shell::kUnsupportedInstallerKind) {
      std::abort();
    }
    return 0;
  }
  const std::string& name = *checked;
  if (name.empty() || name.size() > 128 || name.front() == '.' || name.back() == '.' ||
      !ends_with_installer_suffix(name)) {
    std::abort();
  }
  for (char c : name) {
    if (!allowed(c)) {
      std::abort();
    }
  }
  // Checking an accepted name again gives the same name.
  const auto again = shell::check_installer_name(name);
  if (!again || *again != name) {
    std::abort();
  }
  return 0;
}
