// The sign-out stamp parser against a reference over code points: both give the same value, and
// only texts of the stamp's form give anything but 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "core/text/utf.h"
#include "core/text/white_space.h"
#include "desktop-shell/shared-signin/src/net/signed_out_at.h"

namespace {

// Works on code points, so a white space character of several bytes is trimmed as one unit. One
// sign may follow the trimmed space; in +-5 the second sign is no digit and gives 0.
std::int64_t reference_parse(std::string_view text) {
  const std::u32string code_points = core::text::utf8_to_code_points(text);
  std::size_t begin = 0;
  std::size_t end = code_points.size();
  while (begin < end && core::text::is_white_space(code_points[begin])) {
    ++begin;
  }
  while (end > begin && core::text::is_white_space(code_points[end - 1])) {
    --end;
  }
  bool negative = false;
  if (begin < end && (code_points[begin] == U'+' || code_points[begin] == U'-')) {
    negative = code_points[begin] == U'-';
    ++begin;
  }
  // Empty text, blank text and a lone sign all end here.
  if (begin == end) {
    return 0;
  }
  // The magnitude, at most 2^63 (the smallest value's).
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  std::uint64_t magnitude = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const char32_t c = code_points[i];
    if (c < U'0' || c > U'9') {
      return 0;
    }
    const std::uint64_t digit = c - U'0';
    // Tests before multiplying, so nothing overflows. After 922337203685477580 a digit 8 passes
    // and makes exactly 2^63; a 9 lowers the bound by one and gives 0.
    if (magnitude > (kLimit - digit) / 10) {
      return 0;
    }
    magnitude = magnitude * 10 + digit;
  }
  // 2^63 does not fit the signed type, so the smallest value is returned directly instead of by
  // negation.
  if (negative) {
    return magnitude == kLimit ? std::numeric_limits<std::int64_t>::min()
                               : -static_cast<std::int64_t>(magnitude);
  }
  // Without a minus sign 2^63 is one past the largest value.
  if (magnitude == kLimit) {
    return 0;
  }
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (signin::parse_signed_out_at(text) != reference_parse(text)) {
    std::abort();
  }
  return 0;
}
