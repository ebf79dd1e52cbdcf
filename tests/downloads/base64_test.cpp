#include "core/text/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using core::text::decode_base64;

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(DecodeBase64, Table) {
  struct Case {
    std::string input;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<std::uint8_t> hello = bytes_of("Hello");
  const Case cases[] = {
      {"SGVsbG8=", hello},
      {"SGVs bG8=", hello},
      {"SGVs\r\nbG8=", hello},
      {"\tS G V s b G 8 =", hello},
      {"SGVsbG8", hello},
      {"SGVsbG8=!!", hello},
      {"SGVsbG8=-_\x80\x0b", hello},
      {"QQ", {0x41}},
      {"QQ==", {0x41}},
      {"Q", {}},
      {"", {}},
      {" \t\r\n", {}},
      {"=", {}},
      {"==QUJD", {}},
      {"QUJD", bytes_of("ABC")},
      {"QUI", bytes_of("AB")},
      {"QUJDR", bytes_of("ABC")},
      {"/+8", {0xff, 0xef}},
      {"AAAA", {0, 0, 0}},
      {"////", {0xff, 0xff, 0xff}},
      {"QU JD QUJ D", bytes_of("ABCABC")},
  };
  for (const Case& c : cases) {
    auto decoded = decode_base64(c.input);
    ASSERT_TRUE(decoded) << c.input;
    EXPECT_EQ(*decoded, c.bytes) << c.input;
  }
}

TEST(DecodeBase64, BytesOutsideTheAlphabetFailBeforeTheFirstPad) {
  for (const std::string& input :
       std::vector<std::string>{"SGVsbG8-", "SGVs_bG8", "SGVs\vbG8=", "SGVs\fbG8=", "QUJD\x80",
                                "\xffQUJD", std::string("QU\0JD", 5), "QUJD.", "QUJD\x7f"}) {
    auto decoded = decode_base64(input);
    ASSERT_FALSE(decoded) << input;
    EXPECT_EQ(decoded.error(), "bad base64");
  }
}

// The group-at-a-time path and the character-at-a-time path agree wherever blanks break the
// groups.
TEST(DecodeBase64, BlanksAnywhereGiveTheSameBytes) {
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(30000);
  for (auto& byte : bytes) {
    byte = static_cast<std::uint8_t>(random());
  }
  std::string plain;
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t group = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 |
                                std::uint32_t{bytes[i + 2]};
    for (int shift = 18; shift >= 0; shift -= 6) {
      plain.push_back(alphabet[group >> shift & 63]);
    }
  }
  std::string spaced;
  for (char c : plain) {
    if (random() % 7 == 0) {
      spaced.push_back(" \t\r\n"[random() % 4]);
    }
    spaced.push_back(c);
  }
  auto decoded = decode_base64(spaced);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, bytes);
  EXPECT_LE(decoded->size(), core::text::base64_decoded_capacity(spaced.size()));
}

}  // namespace
