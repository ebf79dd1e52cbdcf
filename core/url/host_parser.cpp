// Host parser of the URL Standard: domains (through UTS #46), IPv4, IPv6 and opaque hosts.
#include "core/url/host_parser.h"

#include <unicode/uidna.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

#include "core/url/percent_encode.h"

namespace core::url::detail {
namespace {

using Result = std::expected<void, std::string_view>;

// Builds a table indexed by byte value. With domain set it also holds the bytes that are refused
// in a domain but not in an opaque host.
constexpr std::array<bool, 256> make_forbidden(bool domain) {
  std::array<bool, 256> table{};
  // The explicit length keeps the leading NUL in the view; without it the view would end there and
  // be empty.
  for (char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) {
    table[static_cast<unsigned char>(c)] = true;
  }
  if (domain) {
    for (unsigned c = 0; c < 0x20; ++c)
      table[c] = true;
    table['%'] = true;
    table[0x7F] = true;
  }
  return table;
}
// '%' is not in this table, so an opaque host may contain percent-encoded bytes.
constexpr auto kForbiddenHost = make_forbidden(false);
constexpr auto kForbiddenDomain = make_forbidden(true);

// ---- IPv4 ----

// The IPv4 number parser; values above 2^40 are clamped (they fail the range checks anyway).
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty())
    return std::nullopt;
  unsigned radix = 10;
  // The prefix picks the radix: "0x1F" is 31, "017" is 15 and a lone "0" stays decimal. Emptiness
  // was tested before the prefix is cut, so a bare "0x" passes with value 0.
  if (input.size() >= 2 && input[0] == '0' && (input[1] | 0x20) == 'x') {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    unsigned digit = 0;
    if (is_ascii_digit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else {
      return std::nullopt;
    }
    // Refuses 8 and 9 in an octal part: "08" is an error, not 8.
    if (digit >= radix)
      return std::nullopt;
    // Digits after the clamp are still validated. The value stays below 2^45, so it can't wrap
    // round to a small number that would pass the range checks.
    if (value <= (std::uint64_t{1} << 40))
      value = value * radix + digit;
  }
  return value;
}

// True when the last label (after one trailing dot is dropped) is a number.
bool ends_in_a_number(std::string_view input) {
  // "1.2.3.4." still ends in a number. With two trailing dots the last label is empty, and the
  // host stays a domain.
  if (!input.empty() && input.back() == '.')
    input.remove_suffix(1);
  if (input.empty())
    return false;
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  if (last.empty())
    return false;
  bool all_digits = true;
  for (char c : last)
    all_digits = all_digits && is_ascii_digit(c);
  // Digits are enough, even if the number parser refuses them later: "a.09" goes to parse_ipv4 and
  // fails there instead of passing as a domain.
  if (all_digits)
    return true;
  if (last.size() >= 2 && last[0] == '0' && (last[1] | 0x20) == 'x') {
    for (char c : last.substr(2)) {
      if (!is_ascii_hex_digit(c))
        return false;
    }
    return true;
  }
  return false;
}

std::expected<std::uint32_t, std::string_view> parse_ipv4(std::string_view input) {
  if (!input.empty() && input.back() == '.')
    input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  while (true) {
    const std::size_t dot = input.find('.');
    // Tested before the next part is stored, so count can't index past numbers.
    if (count == 4)
      return std::unexpected("IPv4 address with more than four parts");
    const auto number = parse_ipv4_number(input.substr(0, dot));
    if (!number)
      return std::unexpected("invalid IPv4 address part");
    numbers[count++] = *number;
    if (dot == std::string_view::npos)
      break;
    input.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255)
      return std::unexpected("IPv4 address part out of range");
  }
  const std::uint64_t last = numbers[count - 1];
  // The last part covers 5 - count bytes. For "1.2.65535" count is 3 and the limit 1 << 16, so the
  // value just fits.
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) {
    return std::unexpected("IPv4 address out of range");
  }
  std::uint64_t address = last;
  for (std::size_t i = 0; i + 1 < count; ++i)
    address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

void append_number(unsigned value, std::string& out) {
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  // to_chars writes no terminator, so the length comes from the returned end.
  out.append(digits, static_cast<std::size_t>(end - digits));
}

void serialize_ipv4(std::uint32_t address, std::string& out) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    append_number((address >> shift) & 0xFF, out);
    if (shift != 0)
      out.push_back('.');
  }
}

// ---- IPv6 ----

std::expected<std::array<std::uint16_t, 8>, std::string_view> parse_ipv6(std::string_view input) {
  // Pieces start as zero, so those that "::" stands for need no writing.
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = input.size();
  // Reads past the end give -1, which no byte can equal, so lookahead needs no bounds check of its
  // own.
  const auto at = [&](std::size_t i) -> int {
    return i < n ? static_cast<unsigned char>(input[i]) : -1;
  };
  if (at(p) == ':') {
    if (at(p + 1) != ':')
      return std::unexpected("IPv6 address starts with a single ':'");
    p += 2;
    // compress is the index of the first piece after the "::", which itself takes up at least one
    // piece.
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8)
      return std::unexpected("IPv6 address with too many pieces");
    if (at(p) == ':') {
      if (compress)
        return std::unexpected("IPv6 address with more than one '::'");
      ++p;
      // A ':' where a piece should start is the second one of "::"; the first was consumed after
      // the previous piece.
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // A fifth hex digit is left unread and then refused below, being neither ':' nor the end.
    while (length < 4 && is_ascii_hex_digit(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0)
        return std::unexpected("invalid IPv4 part in IPv6 address");
      // The digits were read as hexadecimal, so go back and read them again as decimal.
      p -= length;
      // The IPv4 part fills two pieces, so piece 6 is the last one it can start at.
      if (piece > 6)
        return std::unexpected("IPv4 part in IPv6 address too late");
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::unexpected("invalid IPv4 part in IPv6 address");
          }
        }
        if (!is_ascii_digit(at(p)))
          return std::unexpected("invalid IPv4 part in IPv6 address");
        while (is_ascii_digit(at(p))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // No digit may follow a leading 0, so "01" is an error here, while parse_ipv4 reads it
            // as octal.
            return std::unexpected("invalid IPv4 part in IPv6 address");
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255)
            return std::unexpected("IPv4 part in IPv6 address out of range");
          ++p;
        }
        // Two numbers share one piece: 192 and 168 give 192 * 0x100 + 168 = 0xC0A8.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4)
          ++piece;
      }
      if (numbers_seen != 4)
        return std::unexpected("IPv4 part in IPv6 address too short");
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (at(p) == -1)
        return std::unexpected("IPv6 address ends with ':'");
    } else if (at(p) != -1) {
      return std::unexpected("invalid code point in IPv6 address");
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces read after "::" to the end, last one first. For "::1" piece is 2 and
    // compress 1, so a single swap exchanges address[7] and address[1].
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::unexpected("IPv6 address too short");
  }
  return address;
}

void serialize_ipv6(const std::array<std::uint16_t, 8>& address, std::string& out) {
  // The first longest run of at least two zero pieces is compressed.
  std::size_t compress = 8, best = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0)
      ++end;
    // The strict comparison lets the earlier of two equal runs win. If no run beats the initial 1,
    // compress stays 8, which the output loop never reaches.
    if (end - i > best) {
      best = end - i;
      compress = i;
    }
    i = end;
  }
  out.push_back('[');
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == compress) {
      // A piece before the run has already written one ':', so just a run at the very start needs
      // both.
      out.append(i == 0 ? "::" : ":");
      i += best - 1;
      continue;
    }
    char digits[4];
    const auto end = std::to_chars(digits, digits + 4, address[i], 16).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
    if (i != 7)
      out.push_back(':');
  }
  out.push_back(']');
}

// ---- domains ----

const UIDNA* uts46() {
  // Opened on first use and kept for the life of the process. Initialising a local static is
  // thread-safe; a failed open is remembered as null and not retried.
  static const UIDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(
        UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return instance;
}

// Errors that CheckHyphens=false and VerifyDnsLength=false leave out.
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

Result uts46_to_ascii(std::string_view domain, std::string& out) {
  const UIDNA* idna = uts46();
  if (idna == nullptr)
    return std::unexpected("IDNA processing unavailable");
  if (domain.size() > 0x7FFFFFFF)
    return std::unexpected("domain too long");
  const std::size_t start = out.size();
  // A first guess at the size. When it is too small, ICU returns the length it needs and the
  // second attempt uses that.
  std::size_t capacity = domain.size() * 2 + 64;
  for (int attempt = 0; attempt < 2; ++attempt) {
    out.resize(start + capacity);
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                               out.data() + start, static_cast<int32_t>(capacity), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      capacity = static_cast<std::size_t>(length);
      continue;
    }
    // Cuts the spare capacity off again and keeps what out held before start.
    out.resize(start + static_cast<std::size_t>(length > 0 ? length : 0));
    if (U_FAILURE(status))
      return std::unexpected("invalid domain name");
    // ICU reports problems of the name itself in info.errors and not in status, so both need
    // testing.
    if ((info.errors & ~kIgnoredIdnaErrors) != 0)
      return std::unexpected("invalid domain name");
    return {};
  }
  return std::unexpected("invalid domain name");
}

}  // namespace

// domain must not be a view into out: out may reallocate here, and domain is read a second time
// when it holds a non-ASCII byte.
Result domain_to_ascii(std::string_view domain, std::string& out) {
  const std::size_t start = out.size();
  // An ASCII domain is only lower-cased: its "xn--" labels are not validated either (browsers
  // accept hosts such as "xn--" and invalid Punycode as typed).
  out.append(domain);
  bool ascii = true, forbidden = false;
  for (std::size_t i = start; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c >= 0x80) {
      ascii = false;
      // The bytes lower-cased so far don't matter, since the copy is dropped before the
      // conversion.
      break;
    }
    forbidden |= kForbiddenDomain[c];
    out[i] = ascii_lower(out[i]);
  }
  // Only the result counts: "<" with U+0338 after it becomes U+226E.
  if (ascii && forbidden)
    return std::unexpected("forbidden code point in host");
  if (!ascii) {
    out.resize(start);
    if (auto converted = uts46_to_ascii(domain, out); !converted)
      return converted;
    // The mapping can produce forbidden ASCII from other characters, as U+FF05 becomes '%'.
    for (std::size_t i = start; i < out.size(); ++i) {
      if (kForbiddenDomain[static_cast<unsigned char>(out[i])]) {
        return std::unexpected("forbidden code point in host");
      }
    }
  }
  // Catches empty input and also a domain whose characters all vanish in the mapping, such as a
  // lone U+00AD.
  if (out.size() == start)
    return std::unexpected("empty host");
  return {};
}

Result parse_host(std::string_view input, bool is_opaque, std::string& out) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2)
      return std::unexpected("unclosed IPv6 address");
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address)
      return std::unexpected(address.error());
    serialize_ipv6(*address, out);
    return {};
  }
  // An opaque host stays text, with no decoding, lower-casing or IPv4 reading: "1.1" remains
  // "1.1".
  if (is_opaque) {
    for (char c : input) {
      if (kForbiddenHost[static_cast<unsigned char>(c)]) {
        return std::unexpected("forbidden code point in host");
      }
    }
    append_encoded(input, kC0ControlSet, out);
    return {};
  }
  const std::size_t start = out.size();
  if (input.find('%') == std::string_view::npos) {
    if (auto ascii = domain_to_ascii(input, out); !ascii)
      return ascii;
  } else {
    std::string decoded;
    // Decoding comes before the domain and IPv4 steps, so "%31.1" is read as "1.1" and ends up as
    // 1.0.0.1.
    append_percent_decoded(input, decoded);
    if (auto ascii = domain_to_ascii(decoded, out); !ascii)
      return ascii;
  }
  // This view points into out, so its last use has to come before the resize below.
  const std::string_view ascii(out.data() + start, out.size() - start);
  if (!ends_in_a_number(ascii))
    return {};
  const auto ipv4 = parse_ipv4(ascii);
  if (!ipv4)
    return std::unexpected(ipv4.error());
  out.resize(start);
  serialize_ipv4(*ipv4, out);
  return {};
}

}  // namespace core::url::detail
