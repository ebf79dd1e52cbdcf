// Any bytes encode to unreserved characters and %XX escapes only, and decode back to the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desktop-shell/shared-signin/src/url/handoff_address.h"

namespace {

// Letters, digits, hyphen, dot, underscore and tilde: the RFC 3986 unreserved set, stated here
// apart from the encoder.
bool is_unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Upper case only: B gives 11, while b gives -1, so a lower-case escape such as %2f aborts the
// run.
int upper_hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string encoded = signin::percent_encode(input);
  std::string decoded;
  for (size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (is_unreserved(c)) {
      decoded += c;
      continue;
    }
    // An escape cut short, such as a final %4, stops here, before the two reads past i.
    if (c != '%' || i + 2 >= encoded.size()) {
      std::abort();
    }
    const int high = upper_hex_value(encoded[i + 1]);
    const int low = upper_hex_value(encoded[i + 2]);
    if (high < 0 || low < 0) {
      std::abort();
    }
    // For %2F this is 2 * 16 + 15 = 47, the slash.
    const char byte = static_cast<char>(high * 16 + low);
    if (is_unreserved(byte)) {
      std::abort();  // an unreserved byte must stand as itself
    }
    decoded += byte;
    // Skips the two hex digits; the loop's own step passes the percent sign.
    i += 2;
  }
  if (decoded != input) {
    std::abort();
  }
  return 0;
}
