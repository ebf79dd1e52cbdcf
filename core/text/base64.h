// Decoding standard base64 (RFC 4648 alphabet), lenient about blanks and padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace core::text {

inline constexpr std::string_view kBadBase64 = "bad base64";

// The output size reserved for an input of `length` bytes: (length / 4) x 3 + 3. No decoding of
// such an input writes more.
constexpr std::size_t base64_decoded_capacity(std::size_t length) {
  return length / 4 * 3 + 3;
}

// The bytes of text, in one pass. Tab, line feed, carriage return and blank are skipped; the first
// "=" ends the decoding, whatever follows; bits left over at the end are dropped, so padding is
// optional. Any other byte outside the alphabet fails with kBadBase64.
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

}  // namespace core::text
