// decode_base64 never writes past its reserved output and equals a plain decoding of the alphabet
// characters before the first "=", or fails exactly when a byte outside the alphabet and the blanks
// stands before it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "core/text/base64.h"

namespace {

// Gives the 6-bit value of an alphabet character, or -1 for other bytes, including "=" and blanks,
// which the caller handles beforehand.
int value_of(unsigned char c) {
  if (c >= 'A' && c <= 'Z') {
    return c - 'A';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 26;
  }
  if (c >= '0' && c <= '9') {
    return c - '0' + 52;
  }
  if (c == '+') {
    return 62;
  }
  if (c == '/') {
    return 63;
  }
  return -1;
}

// A slow decoder that works bit by bit, simple enough to serve as the measure for the real one.
std::optional<std::vector<std::uint8_t>> reference_decoding(std::string_view text) {
  std::vector<int> values;
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    // Stops before looking at anything later, so bad bytes after the first "=" are not an error.
    if (c == '=') {
      break;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      continue;
    }
    const int value = value_of(c);
    if (value < 0) {
      return std::nullopt;
    }
    values.push_back(value);
  }
  std::vector<std::uint8_t> bytes;
  // Counts in bits and emits whole bytes only. Two characters hold 12 bits and give one byte, with
  // 4 bits dropped; a single character gives none.
  for (std::size_t bit = 0; bit + 8 <= values.size() * 6; bit += 8) {
    int byte = 0;
    for (std::size_t i = bit; i < bit + 8; ++i) {
      // Takes the highest bit of each value first: bit 7 is in values[1], shifted down by 5 - 1 =
      // 4.
      byte = byte << 1 | (values[i / 6] >> (5 - i % 6) & 1);
    }
    bytes.push_back(static_cast<std::uint8_t>(byte));
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto decoded = core::text::decode_base64(text);
  const auto expected = reference_decoding(text);
  if (decoded.has_value() != expected.has_value()) {
    std::abort();
  }
  if (!decoded) {
    if (decoded.error() != core::text::kBadBase64) {
      std::abort();
    }
    return 0;
  }
  // The capacity is computed from the full input size, blanks and padding included, so it is an
  // upper bound and not the exact length.
  if (decoded->size() > core::text::base64_decoded_capacity(size) || *decoded != *expected) {
    std::abort();
  }
  return 0;
}
