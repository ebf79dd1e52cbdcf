// Conversions between UTF-8, code points and UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace core::text {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Decodes the code point that starts at bytes[pos] and advances pos past it. An ill-formed
// sequence yields U+FFFD and consumes only its maximal subpart (at least one byte), as the
// WHATWG Encoding Standard's UTF-8 decoder does. Requires pos < bytes.size().
char32_t decode_next_utf8(std::string_view bytes, std::size_t& pos);

// All code points of bytes, each ill-formed sequence replaced by U+FFFD.
std::u32string utf8_to_code_points(std::string_view bytes);

// bytes as well-formed UTF-8, each ill-formed sequence replaced by U+FFFD.
std::string utf8_with_replacement(std::string_view bytes);

// bytes as UTF-16 code units, each ill-formed sequence replaced by U+FFFD.
std::u16string utf8_to_utf16(std::string_view bytes);

// bytes as UTF-16 little-endian bytes (no terminator, no byte order mark), with replacement.
std::vector<std::uint8_t> utf8_to_utf16le(std::string_view bytes);

// Appends the UTF-8 form of code_point; surrogates and values above U+10FFFF become U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

// Strict UTF-16 to UTF-8: an unpaired surrogate is an error.
std::expected<std::string, std::string> utf16_to_utf8(std::u16string_view units);

// Strict UTF-16 little-endian bytes to UTF-8: an odd length or an unpaired surrogate is an error.
std::expected<std::string, std::string> utf16le_to_utf8(std::span<const std::uint8_t> bytes);

}  // namespace core::text
