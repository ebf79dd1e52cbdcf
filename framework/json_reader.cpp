/*
 * Reads JSON by recursive descent over two pointers, the next character and the end. Whole values,
 * at the top or nested, go through any(), which looks at the first character and hands over to the
 * reader for that kind. A null output runs the same path without building a value, which is how
 * skip() and raw_string() pass over text. Each array or object takes one from the levels left,
 * which bounds the recursion. When a value fails, the cursor stays where reading stopped and the
 * output may be half filled, so the callers here give up the whole text.
 */
#include "framework/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "core/text/utf.h"

namespace framework {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
// Objects with more members than this find duplicate names through an index.
constexpr std::size_t kLinearMembers = 32;

// Non-zero exactly when some byte is zero. The borrow from a zero byte can also mark the byte
// above it (0x0100 gives 0x8080 in the low half), so the result tells whether there is one, not
// where.
constexpr std::uint64_t has_zero_byte(std::uint64_t word) {
  return (word - kOnes) & ~word & kHighBits;
}

// Whether any of 8 bytes ends or interrupts a plain run of a string: a quote, a backslash, a
// control character or a byte of a multi-byte UTF-8 sequence.
constexpr bool interrupts_run(std::uint64_t word) {
  // The same borrow with 0x20: 0x1F - 0x20 sets the high bit, 0x20 - 0x20 does not. Bytes from
  // 0x80 up are caught by the first term of the result.
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighBits;
  return ((word & kHighBits) | below_space | has_zero_byte(word ^ (kOnes * '"')) |
          has_zero_byte(word ^ (kOnes * '\\'))) != 0;
}

constexpr bool is_plain(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

constexpr bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of the well-formed multi-byte UTF-8 sequence at `at`, or 0 for anything else.
std::size_t well_formed_sequence(const char* at, const char* end) {
  if (at == end) {
    return 0;
  }
  const auto lead = static_cast<unsigned char>(*at);
  const auto left = static_cast<std::size_t>(end - at);
  // Leads 0xC0 and 0xC1 are left out because they could only spell ASCII in two bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    return left >= 2 && is_continuation(at[1]) ? 2 : 0;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (left < 3) {
      return 0;
    }
    const auto second = static_cast<unsigned char>(at[1]);
    // The second byte carries the exceptions: after 0xE0 a value under 0xA0 is an overlong form,
    // and after 0xED one over 0x9F is a surrogate half (ED A0 80 would be U+D800).
    const unsigned lower = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned upper = lead == 0xED ? 0x9F : 0xBF;
    return second >= lower && second <= upper && is_continuation(at[2]) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (left < 4) {
      return 0;
    }
    const auto second = static_cast<unsigned char>(at[1]);
    // Likewise 0xF0 needs at least 0x90 to get above U+FFFF, and 0xF4 at most 0x8F to stay within
    // U+10FFFF.
    const unsigned lower = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned upper = lead == 0xF4 ? 0x8F : 0xBF;
    return second >= lower && second <= upper && is_continuation(at[2]) && is_continuation(at[3])
               ? 4
               : 0;
  }
  return 0;
}

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

void JsonCursor::skip_space() {
  while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) {
    ++at_;
  }
}

bool JsonCursor::take(char c) {
  skip_space();
  if (at_ < end_ && *at_ == c) {
    ++at_;
    return true;
  }
  return false;
}

bool JsonCursor::at_end() {
  skip_space();
  return at_ == end_;
}

// Clears the output first, so a caller can reuse one buffer for many names.
bool JsonCursor::string(std::string& out) {
  out.clear();
  return take('"') && string_body(&out);
}

bool JsonCursor::raw_string(std::string_view& raw, bool& escaped) {
  if (!take('"')) {
    return false;
  }
  const char* begin = at_;
  if (!string_body(nullptr)) {
    return false;
  }
  // at_ is past the closing quote by now, hence the 1 taken off.
  raw = std::string_view(begin, static_cast<std::size_t>(at_ - begin - 1));
  escaped = raw.find('\\') != std::string_view::npos;
  return true;
}

bool JsonCursor::value(Json& out, std::size_t max_levels) {
  return any(&out, max_levels);
}

bool JsonCursor::skip(std::string_view& covered, std::size_t max_levels) {
  // Done before begin is set, so that covered starts at the value itself. It is a view into the
  // cursor's text and lives no longer than that text.
  skip_space();
  const char* begin = at_;
  if (!any(nullptr, max_levels)) {
    return false;
  }
  covered = std::string_view(begin, static_cast<std::size_t>(at_ - begin));
  return true;
}

// After the opening quote; up to and with the closing one. Appends to `out` unless it is null.
bool JsonCursor::string_body(std::string* out) {
  for (;;) {
    // Everything from run to at_ is appended in one go. A run passes through plain bytes and
    // well-formed multi-byte sequences, and stops at a quote, an escape, a control character,
    // ill-formed bytes or the end.
    const char* run = at_;
    for (;;) {
      while (end_ - at_ >= 8) {
        std::uint64_t word;
        // memcpy allows the read at an unaligned address. Byte order does not matter, since the
        // word is only asked whether it holds an interrupting byte; the byte loop below then finds
        // the place.
        std::memcpy(&word, at_, sizeof word);
        if (interrupts_run(word)) {
          break;
        }
        at_ += 8;
      }
      while (at_ < end_ && is_plain(static_cast<unsigned char>(*at_))) {
        ++at_;
      }
      const std::size_t length = well_formed_sequence(at_, end_);
      if (length == 0) {
        break;
      }
      at_ += length;
    }
    if (out != nullptr) {
      out->append(run, at_);
    }
    if (at_ == end_) {
      return false;
    }
    const auto c = static_cast<unsigned char>(*at_);
    if (c == '"') {
      ++at_;
      return true;
    }
    // JSON wants control characters escaped, so a raw line break inside a string is refused.
    if (c < 0x20) {
      return false;
    }
    if (c >= 0x80) {
      const std::string_view rest(at_, static_cast<std::size_t>(end_ - at_));
      // A surrogate half in the three-byte form some engines give unpaired ones: one U+FFFD.
      if (c == 0xED && rest.size() >= 3 && (static_cast<unsigned char>(rest[1]) & 0xE0) == 0xA0 &&
          (static_cast<unsigned char>(rest[2]) & 0xC0) == 0x80) {
        at_ += 3;
        if (out != nullptr) {
          out->append(kReplacement);
        }
        continue;
      }
      // Other ill-formed bytes go to the shared decoder, which reports how many to pass over. The
      // loop relies on that length being above 0 to move on.
      std::size_t length = 0;
      const char32_t decoded = core::text::decode_next_utf8(rest, length);
      if (out != nullptr) {
        out->append(decoded == core::text::kReplacementCharacter ? kReplacement
                                                                 : rest.substr(0, length));
      }
      at_ += length;
      continue;
    }
    // An escape.
    if (end_ - at_ < 2) {
      return false;
    }
    const char kind = at_[1];
    at_ += 2;
    char simple = 0;
    switch (kind) {
      case '"':
      case '\\':
      case '/':
        simple = kind;
        break;
      case 'b':
        simple = '\b';
        break;
      case 'f':
        simple = '\f';
        break;
      case 'n':
        simple = '\n';
        break;
      case 'r':
        simple = '\r';
        break;
      case 't':
        simple = '\t';
        break;
      case 'u':
        break;
      default:
        return false;
    }
    if (kind != 'u') {
      if (out != nullptr) {
        out->push_back(simple);
      }
      continue;
    }
    // Reads exactly four hex digits; -1 when fewer characters are left or one is not a hex digit.
    auto unit_at = [this](const char* p) -> int {
      if (end_ - p < 4) {
        return -1;
      }
      int unit = 0;
      for (int i = 0; i < 4; ++i) {
        const int digit = hex_value(p[i]);
        if (digit < 0) {
          return -1;
        }
        unit = unit * 16 + digit;
      }
      return unit;
    };
    const int unit = unit_at(at_);
    if (unit < 0) {
      return false;
    }
    at_ += 4;
    auto code_point = static_cast<char32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF && end_ - at_ >= 6 && at_[0] == '\\' && at_[1] == 'u') {
      const int low = unit_at(at_ + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code_point = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                     (static_cast<char32_t>(low) - 0xDC00);
        at_ += 6;
      }
    }
    if (out != nullptr) {
      core::text::append_utf8(*out, code_point);  // an unpaired half becomes U+FFFD
    }
  }
}

bool JsonCursor::number(Json* out) {
  const char* begin = at_;
  const bool negative = at_ < end_ && *at_ == '-';
  if (negative) {
    ++at_;
  }
  if (at_ == end_) {
    return false;
  }
  // A leading 0 stands alone: of "01" only the 0 is taken, and the 1 left over makes the caller's
  // next take() or at_end() fail.
  if (*at_ == '0') {
    ++at_;
  } else if (is_digit(*at_)) {
    while (at_ < end_ && is_digit(*at_)) {
      ++at_;
    }
  } else {
    return false;
  }
  bool integral = true;
  auto digits = [this] {
    const char* first = at_;
    while (at_ < end_ && is_digit(*at_)) {
      ++at_;
    }
    return at_ != first;
  };
  if (at_ < end_ && *at_ == '.') {
    ++at_;
    integral = false;
    if (!digits()) {
      return false;
    }
  }
  if (at_ < end_ && (*at_ == 'e' || *at_ == 'E')) {
    ++at_;
    integral = false;
    if (at_ < end_ && (*at_ == '+' || *at_ == '-')) {
      ++at_;
    }
    if (!digits()) {
      return false;
    }
  }
  if (out == nullptr) {
    return true;
  }
  // Whole numbers keep their exact value, as unsigned when there is no minus sign, which the id
  // check in read_ipc_request() relies on. One that does not fit 64 bits, such as
  // 18446744073709551616, goes on to be read as a double.
  if (integral) {
    if (negative) {
      std::int64_t whole = 0;
      if (std::from_chars(begin, at_, whole).ec == std::errc()) {
        *out = whole;
        return true;
      }
    } else {
      std::uint64_t whole = 0;
      if (std::from_chars(begin, at_, whole).ec == std::errc()) {
        *out = whole;
        return true;
      }
    }
  }
  double real = 0;
  const auto read = std::from_chars(begin, at_, real);
  // from_chars reports too large and too small alike. strtod tells them apart: 1e-400 becomes 0
  // and is kept, 1e400 becomes infinite and is refused below.
  if (read.ec == std::errc::result_out_of_range) {
    real = std::strtod(std::string(begin, at_).c_str(), nullptr);
  } else if (read.ec != std::errc()) {
    return false;
  }
  if (!std::isfinite(real)) {
    return false;
  }
  *out = real;
  return true;
}

// The length is compared first, so that memcmp does not read past the end.
bool JsonCursor::literal(std::string_view word) {
  if (static_cast<std::size_t>(end_ - at_) < word.size() ||
      std::memcmp(at_, word.data(), word.size()) != 0) {
    return false;
  }
  at_ += word.size();
  return true;
}

// levels is how many arrays and objects may still open, this value included. Scalars need none, so
// 0 admits only them.
bool JsonCursor::any(Json* out, std::size_t levels) {
  skip_space();
  if (at_ == end_) {
    return false;
  }
  switch (*at_) {
    case '{':
      return object(out, levels);
    case '[':
      return array(out, levels);
    case '"': {
      ++at_;
      if (out == nullptr) {
        return string_body(nullptr);
      }
      std::string text;
      if (!string_body(&text)) {
        return false;
      }
      *out = std::move(text);
      return true;
    }
    case 't':
      if (out != nullptr) {
        *out = true;
      }
      return literal("true");
    case 'f':
      if (out != nullptr) {
        *out = false;
      }
      return literal("false");
    case 'n':
      if (out != nullptr) {
        *out = nullptr;
      }
      return literal("null");
    default:
      return number(out);
  }
}

bool JsonCursor::object(Json* out, std::size_t levels) {
  if (levels == 0) {
    return false;
  }
  ++at_;
  // The members in order, as the vector beneath the ordered map.
  Json::object_t::Container* members = nullptr;
  if (out != nullptr) {
    *out = Json::object();
    // Adding to the vector directly avoids the ordered map's own insertion, which compares a new
    // name with the members already there.
    members = &out->get_ref<Json::object_t&>();
  }
  if (take('}')) {
    return true;
  }
  std::unordered_map<std::string, std::size_t> index;
  std::string key;
  for (;;) {
    if (!take('"')) {
      return false;
    }
    key.clear();
    if (!string_body(out != nullptr ? &key : nullptr) || !take(':')) {
      return false;
    }
    if (members == nullptr) {
      if (!any(nullptr, levels - 1)) {
        return false;
      }
    } else {
      Json member;
      if (!any(&member, levels - 1)) {
        return false;
      }
      std::size_t found = members->size();
      // A scan is enough up to 32 members. The index is filled when a name arrives with 33
      // present; from then on each new name is entered with the position it is about to get, which
      // keeps index and vector in step.
      if (members->size() <= kLinearMembers) {
        for (std::size_t i = 0; i < members->size(); ++i) {
          if ((*members)[i].first == key) {
            found = i;
            break;
          }
        }
      } else {
        if (index.empty()) {
          for (std::size_t i = 0; i < members->size(); ++i) {
            index.emplace((*members)[i].first, i);
          }
        }
        if (auto hit = index.find(key); hit != index.end()) {
          found = hit->second;
        } else {
          index.emplace(key, members->size());
        }
      }
      // {"a":1,"b":2,"a":3} comes here at its third member and ends as {"a":3,"b":2}. A new name
      // can be moved away below, because the index has its own copy and key is cleared before the
      // next read.
      if (found < members->size()) {
        (*members)[found].second = std::move(member);
      } else {
        members->emplace_back(std::move(key), std::move(member));
      }
    }
    if (take('}')) {
      return true;
    }
    if (!take(',')) {
      return false;
    }
  }
}

bool JsonCursor::array(Json* out, std::size_t levels) {
  if (levels == 0) {
    return false;
  }
  ++at_;
  Json::array_t* items = nullptr;
  if (out != nullptr) {
    *out = Json::array();
    items = &out->get_ref<Json::array_t&>();
  }
  if (take(']')) {
    return true;
  }
  for (;;) {
    if (items == nullptr) {
      if (!any(nullptr, levels - 1)) {
        return false;
      }
    } else {
      // The element is read in place. The reference to it holds, because nested reads do not touch
      // this array's vector.
      items->emplace_back();
      if (!any(&items->back(), levels - 1)) {
        return false;
      }
    }
    if (take(']')) {
      return true;
    }
    if (!take(',')) {
      return false;
    }
  }
}

std::optional<Json> read_json(std::string_view text, std::size_t max_levels) {
  JsonCursor cursor(text);
  Json value;
  // at_end() refuses text that goes on after the value, such as "1 2".
  if (!cursor.value(value, max_levels) || !cursor.at_end()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace framework
