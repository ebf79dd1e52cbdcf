/*
 * Decodes base64 through a 256-entry table that gives each byte either its 6-bit value or a marker
 * for skipping, ending or failing. The decoder works at two speeds: whole groups of four
 * characters while no bits are pending, and single characters around blanks, padding and errors.
 * Both write through the same pointer into a buffer sized beforehand, which is cut to the written
 * length at the end.
 */
#include "core/text/base64.h"

#include <array>

namespace core::text {
namespace {

// Table values below 64 are the characters' 6-bit values.
constexpr std::uint8_t kSkip = 64;
constexpr std::uint8_t kEnd = 65;
constexpr std::uint8_t kInvalid = 66;

constexpr std::array<std::uint8_t, 256> kDecodeTable = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  for (char skipped : {'\t', '\n', '\r', ' '}) {
    table[static_cast<unsigned char>(skipped)] = kSkip;
  }
  table['='] = kEnd;
  return table;
}();

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> out(base64_decoded_capacity(text.size()));
  std::uint8_t* write = out.data();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = in + text.size();

  std::uint32_t accumulator = 0;  // only its low 16 bits count
  unsigned pending = 0;           // bits of accumulator not yet written
  while (in != end) {
    if (pending == 0) {
      // Four alphabet characters on a group boundary give three bytes at once.
      while (end - in >= 4) {
        const std::uint32_t a = kDecodeTable[in[0]];
        const std::uint32_t b = kDecodeTable[in[1]];
        const std::uint32_t c = kDecodeTable[in[2]];
        const std::uint32_t d = kDecodeTable[in[3]];
        // The markers 64 to 66 all have bit 6 set and the 6-bit values never do, so one comparison
        // finds a marker among the four. Nothing is consumed then; the slow path sorts it out.
        if ((a | b | c | d) >= 64) {
          break;
        }
        // "TWFu" has the values 19, 22, 5 and 46, which join to 0x4D616E, the bytes of "Man".
        const std::uint32_t group = a << 18 | b << 12 | c << 6 | d;
        write[0] = static_cast<std::uint8_t>(group >> 16);
        write[1] = static_cast<std::uint8_t>(group >> 8);
        write[2] = static_cast<std::uint8_t>(group);
        write += 3;
        in += 4;
      }
      // Without this exit the read below would go past the end when the text ends on a full group.
      if (in == end) {
        break;
      }
    }
    const std::uint8_t value = kDecodeTable[*in++];
    if (value < 64) {
      accumulator = ((accumulator << 6) | value) & 0xFFFF;
      // pending runs through 0, 6, 4, 2 and back to 0; only the first character of a group
      // completes no byte. For "TWE=", W leaves 4 bits and writes 0x4D, E leaves 2 and writes
      // 0x61, and "=" ends it.
      if (pending < 2) {
        pending += 6;
      } else {
        pending -= 2;
        *write++ = static_cast<std::uint8_t>(accumulator >> pending);
      }
    } else if (value == kEnd) {
      break;
    } else if (value == kInvalid) {
      return std::unexpected(std::string(kBadBase64));
    }
  }
  out.resize(static_cast<std::size_t>(write - out.data()));
  return out;
}

}  // namespace core::text
