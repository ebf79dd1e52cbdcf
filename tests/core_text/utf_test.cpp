#include "core/text/utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace core::text {
namespace {

struct DecodeCase {
  std::string bytes;
  std::u32string code_points;
};

class Utf8DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8DecodeTest, ReplacesEachMaximalSubpart) {
  EXPECT_EQ(utf8_to_code_points(GetParam().bytes), GetParam().code_points);
}

// The ill-formed cases follow the "maximal subpart" practice of the WHATWG Encoding Standard.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8DecodeTest,
    testing::Values(DecodeCase{"", U""}, DecodeCase{"abc", U"abc"},
                    DecodeCase{"\xd9\x81\xd8\xa7", U"\u0641\u0627"},  // Persian letters
                    DecodeCase{"\xe2\x80\x94", U"\u2014"},
                    DecodeCase{"\xf0\x9f\x98\x80", U"\U0001F600"},
                    DecodeCase{"\xf4\x8f\xbf\xbf", U"\U0010FFFF"},
                    DecodeCase{"\x80", U"\uFFFD"},  // lone continuation
                    DecodeCase{"\x80\x80", U"\uFFFD\uFFFD"},
                    DecodeCase{"\xc0\xaf", U"\uFFFD\uFFFD"},            // overlong lead
                    DecodeCase{"\xe0\x80\xaf", U"\uFFFD\uFFFD\uFFFD"},  // overlong 3-byte
                    DecodeCase{"\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
                    DecodeCase{"\xf4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
                    DecodeCase{"\xf5\x80", U"\uFFFD\uFFFD"}, DecodeCase{"\xff", U"\uFFFD"},
                    DecodeCase{"\xe2\x80", U"\uFFFD"},    // truncated at the end
                    DecodeCase{"\xe2\x80x", U"\uFFFDx"},  // truncated mid-text
                    DecodeCase{"\xf0\x9f\x98", U"\uFFFD"},
                    DecodeCase{"\xf0\x9f\x98\xe2\x80\x94", U"\uFFFD\u2014"},
                    DecodeCase{"a\xe1\x80\xe2\xf0\x91\x92\xf1\xbf\x41",
                               U"a\uFFFD\uFFFD\uFFFD\uFFFDA"}));

TEST(Utf8Test, ReplacementKeepsWellFormedTextAndRepairsTheRest) {
  EXPECT_EQ(utf8_with_replacement("\xd9\x81 ok"), "\xd9\x81 ok");
  EXPECT_EQ(utf8_with_replacement("a\xff"
                                  "b\xe2\x80"),
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd");
}

TEST(Utf8Test, ToUtf16UsesSurrogatePairsAboveTheBasicPlane) {
  EXPECT_EQ(utf8_to_utf16("a\xe2\x80\x94\xf0\x9f\x98\x80\xff"), u"a\u2014\U0001F600\uFFFD");
}

TEST(Utf8Test, ToUtf16LittleEndianBytes) {
  EXPECT_EQ(utf8_to_utf16le("A\xd9\x81\xf0\x9f\x98\x80"),
            (std::vector<std::uint8_t>{0x41, 0x00, 0x41, 0x06, 0x3d, 0xd8, 0x00, 0xde}));
  EXPECT_TRUE(utf8_to_utf16le("").empty());
}

TEST(Utf16Test, RoundTripsEveryPlane) {
  const std::string text = "x\xc3\xa9\xe2\x80\x94\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf";
  EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(text)), text);
  const std::vector<std::uint8_t> bytes = utf8_to_utf16le(text);
  EXPECT_EQ(utf16le_to_utf8(bytes), text);
}

TEST(Utf16Test, RefusesUnpairedSurrogates) {
  const std::u16string lone_high = {u'a', char16_t{0xD83D}};
  const std::u16string lone_low = {char16_t{0xDE00}, u'a'};
  const std::u16string reversed = {char16_t{0xDE00}, char16_t{0xD83D}};
  const std::u16string high_then_letter = {char16_t{0xD83D}, u'a'};
  for (const auto& units : {lone_high, lone_low, reversed, high_then_letter}) {
    EXPECT_FALSE(utf16_to_utf8(units).has_value());
  }
}

TEST(Utf16Test, RefusesOddByteCounts) {
  const std::vector<std::uint8_t> odd = {0x41, 0x00, 0x42};
  EXPECT_FALSE(utf16le_to_utf8(odd).has_value());
  const std::vector<std::uint8_t> lone = {0x3d, 0xd8};
  EXPECT_FALSE(utf16le_to_utf8(lone).has_value());
}

TEST(Utf8Test, AppendUtf8ReplacesSurrogatesAndOutOfRangeValues) {
  std::string out;
  append_utf8(out, 0xD800);
  append_utf8(out, 0x110000);
  append_utf8(out, 0x7F);
  EXPECT_EQ(out, "\xef\xbf\xbd\xef\xbf\xbd\x7f");
}

}  // namespace
}  // namespace core::text
