// Percent-encode sets of the URL Standard and the small byte helpers the parsers share.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace core::url::detail {

// One bit per byte: set when the byte is percent-encoded. Bytes >= 0x80 are always encoded,
// which encodes each UTF-8 byte of a non-ASCII code point.
using EncodeSet = std::array<bool, 256>;

constexpr EncodeSet make_set(std::string_view extra) {
  EncodeSet set{};
  for (unsigned c = 0; c < 256; ++c)
    set[c] = c < 0x20 || c > 0x7E;
  for (char c : extra)
    set[static_cast<unsigned char>(c)] = true;
  return set;
}

inline constexpr EncodeSet kC0ControlSet = make_set("");
inline constexpr EncodeSet kFragmentSet = make_set(" \"<>`");
inline constexpr EncodeSet kQuerySet = make_set(" \"#<>");
inline constexpr EncodeSet kSpecialQuerySet = make_set(" \"#<>'");
inline constexpr EncodeSet kPathSet = make_set(" \"#<>?^`{}");
inline constexpr EncodeSet kUserinfoSet = make_set(" \"#<>?^`{}/:;=@[\\]|");

inline constexpr char kUpperHex[] = "0123456789ABCDEF";

inline void append_encoded(unsigned char c, const EncodeSet& set, std::string& out) {
  if (set[c]) {
    const char escaped[3] = {'%', kUpperHex[c >> 4], kUpperHex[c & 0xF]};
    out.append(escaped, 3);
  } else {
    out.push_back(static_cast<char>(c));
  }
}

// Appends input with every byte in set percent-encoded; unencoded runs are copied at once.
inline void append_encoded(std::string_view input, const EncodeSet& set, std::string& out) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    if (set[c]) {
      out.append(input.data() + run, i - run);
      append_encoded(c, set, out);
      run = i + 1;
    }
  }
  out.append(input.data() + run, input.size() - run);
}

constexpr bool is_ascii_alpha(int c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
constexpr bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_ascii_hex_digit(int c) {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
constexpr int hex_value(int c) {
  return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Appends input with every "%XY" (two hex digits) replaced by its byte.
inline void append_percent_decoded(std::string_view input, std::string& out) {
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
        is_ascii_hex_digit(input[i + 2])) {
      out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
}

// Appends input as well-formed UTF-8: each maximal ill-formed subsequence becomes U+FFFD.
void append_scalar_values(std::string_view input, std::string& out);
// True when input is well-formed UTF-8.
bool is_well_formed_utf8(std::string_view input);

}  // namespace core::url::detail
