/*
 * Converts between UTF-8, UTF-16 and code points, with single code points as the common step. The
 * two directions treat bad input differently: ill-formed UTF-8 is replaced by
 * kReplacementCharacter and decoding goes on, while an unpaired surrogate in UTF-16 fails the
 * whole conversion. decode_next_utf8() is the one UTF-8 reader and append_utf8() the one writer,
 * so a change to either reaches all the conversions built on it.
 */
#include "core/text/utf.h"

namespace core::text {
namespace {

bool is_surrogate(char32_t code_point) {
  return code_point >= 0xD800 && code_point <= 0xDFFF;
}

// Expects a code point up to 0x10FFFF that is no surrogate, which decode_next_utf8() ensures.
// U+1F600 leaves the offset 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give D83D DE00.
void append_utf16(std::u16string& out, char32_t code_point) {
  if (code_point < 0x10000) {
    out.push_back(static_cast<char16_t>(code_point));
    return;
  }
  const char32_t offset = code_point - 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

// Walks units as UTF-16, calling emit with each code point; false on an unpaired surrogate.
template <typename Emit>
bool for_each_utf16_code_point(std::u16string_view units, Emit emit) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        emit(0x10000 + ((unit - 0xD800) << 10) + (char32_t{units[i + 1]} - 0xDC00));
        // The low half was consumed together with the high one; visited again, it would count as
        // unpaired.
        ++i;
        continue;
      }
      return false;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
    emit(unit);
  }
  return true;
}

}  // namespace

// Needs pos < bytes.size(). At least one byte is consumed on each call, good or bad, so loops over
// pos come to an end.
char32_t decode_next_utf8(std::string_view bytes, std::size_t& pos) {
  const unsigned lead = static_cast<unsigned char>(bytes[pos++]);
  if (lead < 0x80) {
    return lead;
  }
  unsigned lower = 0x80;
  unsigned upper = 0xBF;
  int needed = 0;
  char32_t code_point = 0;
  // C0 and C1 are left out because they could only encode values below 0x80, which have a one-byte
  // form.
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    // The narrowed range for the second byte refuses forms longer than needed (after E0 and F0),
    // surrogates (after ED) and values above U+10FFFF (after F4).
    if (lead == 0xE0) {
      lower = 0xA0;
    } else if (lead == 0xED) {
      upper = 0x9F;
    }
    needed = 2;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) {
      lower = 0x90;
    } else if (lead == 0xF4) {
      upper = 0x8F;
    }
    needed = 3;
    code_point = lead & 0x07;
  } else {
    return kReplacementCharacter;
  }
  for (int i = 0; i < needed; ++i) {
    if (pos >= bytes.size()) {
      return kReplacementCharacter;
    }
    const unsigned next = static_cast<unsigned char>(bytes[pos]);
    // One replacement stands for the whole valid beginning: F0 9F 41 gives one U+FFFD for the
    // first two bytes, then "A".
    if (next < lower || next > upper) {
      return kReplacementCharacter;  // the offending byte starts the next sequence
    }
    ++pos;
    // The narrowing holds for the second byte only; later ones may use the full range.
    lower = 0x80;
    upper = 0xBF;
    // E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return code_point;
}

std::u32string utf8_to_code_points(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    out.push_back(decode_next_utf8(bytes, pos));
  }
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  if (is_surrogate(code_point) || code_point > 0x10FFFF) {
    code_point = kReplacementCharacter;
  }
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

std::string utf8_with_replacement(std::string_view bytes) {
  std::string out;
  // Only a first estimate: a single bad byte turns into the three bytes of U+FFFD, so the text can
  // grow.
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    append_utf8(out, decode_next_utf8(bytes, pos));
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view bytes) {
  std::u16string out;
  // Enough in all cases, as no sequence yields more units than it has bytes; four bytes make two
  // units.
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    append_utf16(out, decode_next_utf8(bytes, pos));
  }
  return out;
}

std::vector<std::uint8_t> utf8_to_utf16le(std::string_view bytes) {
  const std::u16string units = utf8_to_utf16(bytes);
  std::vector<std::uint8_t> out;
  out.reserve(units.size() * 2);
  for (const char16_t unit : units) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return out;
}

std::expected<std::string, std::string> utf16_to_utf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  // Text gathered before the bad unit is dropped with the error.
  if (!for_each_utf16_code_point(units, [&](char32_t c) { append_utf8(out, c); })) {
    return std::unexpected("unpaired surrogate in UTF-16 text");
  }
  return out;
}

std::expected<std::string, std::string> utf16le_to_utf8(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 2 != 0) {
    return std::unexpected("odd number of bytes in UTF-16 text");
  }
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    // Joined by arithmetic, so the result does not depend on the machine's byte order. A leading
    // byte order mark is not removed and comes out as U+FEFF.
    units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return utf16_to_utf8(units);
}

}  // namespace core::text
