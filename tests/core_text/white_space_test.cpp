#include "core/text/white_space.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace core::text {
namespace {

// U+00A0 no-break space, U+2003 em space, U+3000 ideographic space, U+0085 next line and
// U+2028 line separator are White_Space; U+200B zero width space and U+FEFF are not.
constexpr std::string_view kNbsp = "\xc2\xa0";
constexpr std::string_view kEmSpace = "\xe2\x80\x83";
constexpr std::string_view kIdeographic = "\xe3\x80\x80";
constexpr std::string_view kNextLine = "\xc2\x85";
constexpr std::string_view kZeroWidth = "\xe2\x80\x8b";
constexpr std::string_view kBom = "\xef\xbb\xbf";

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const auto part : parts) {
    out += part;
  }
  return out;
}

TEST(WhiteSpaceTest, TrimRemovesUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim_white_space(cat({" \t\n", kNbsp, "a b", kEmSpace, kIdeographic, "\r\v\f"})),
            "a b");
  EXPECT_EQ(trim_white_space(cat({kNextLine, "x", "\xe2\x80\xa8"})), "x");
  EXPECT_EQ(trim_white_space("plain"), "plain");
}

TEST(WhiteSpaceTest, TrimKeepsCharactersThatAreNotWhiteSpace) {
  EXPECT_EQ(trim_white_space(cat({kZeroWidth, "x", kBom})), cat({kZeroWidth, "x", kBom}));
  // Ill-formed bytes are not white space and stay as they are.
  EXPECT_EQ(trim_white_space(" \xff "), "\xff");
  EXPECT_EQ(trim_white_space(" \xe2\x80"), "\xe2\x80");
}

TEST(WhiteSpaceTest, TrimOfOnlyWhiteSpaceIsEmpty) {
  EXPECT_EQ(trim_white_space(cat({" ", kNbsp, kIdeographic})), "");
  EXPECT_EQ(trim_white_space(""), "");
}

TEST(WhiteSpaceTest, SplitGivesNonEmptyWords) {
  const std::string output = cat({"\r\n", "HKEY_CURRENT_USER\\Software\\orvik", kNbsp, kNbsp,
                                  "\n    Installer Language    REG_SZ    1065\r\n\r\n"});
  EXPECT_EQ(split_white_space(output),
            (std::vector<std::string_view>{"HKEY_CURRENT_USER\\Software\\orvik", "Installer",
                                           "Language", "REG_SZ", "1065"}));
}

TEST(WhiteSpaceTest, SplitOfNothingIsNoWords) {
  EXPECT_TRUE(split_white_space("").empty());
  EXPECT_TRUE(split_white_space(cat({" \t", kEmSpace})).empty());
}

TEST(WhiteSpaceTest, SplitKeepsMultiByteWordsWhole) {
  EXPECT_EQ(split_white_space(cat({"\xd9\x81\xd8\xa7", kIdeographic,
                                   "\xff"
                                   "b",
                                   kZeroWidth})),
            (std::vector<std::string_view>{"\xd9\x81\xd8\xa7", cat({"\xff"
                                                                    "b",
                                                                    kZeroWidth})}));
}

}  // namespace
}  // namespace core::text
