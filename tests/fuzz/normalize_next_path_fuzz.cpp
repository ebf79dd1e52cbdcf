// Any text gives a path that begins with "/" and not with "//".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desktop-shell/shared-signin/src/url/handoff_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string path = signin::normalize_next_path(input);
  if (path.empty() || path[0] != '/' || path.starts_with("//")) {
    std::abort();
  }
  // A path without a scheme separator is its own normal form.
  if (path.find("://") == std::string::npos && signin::normalize_next_path(path) != path) {
    std::abort();
  }
  return 0;
}
