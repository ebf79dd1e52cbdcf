#include "core/text/char_properties.h"

#include <gtest/gtest.h>

namespace core::text {
namespace {

struct CategoryCase {
  char32_t code_point;
  GeneralCategory category;
};

class GeneralCategoryTest : public testing::TestWithParam<CategoryCase> {};

TEST_P(GeneralCategoryTest, MatchesTheCharacterDatabase) {
  EXPECT_EQ(general_category(GetParam().code_point), GetParam().category)
      << std::hex << static_cast<unsigned>(GetParam().code_point);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeneralCategoryTest,
    testing::Values(
        CategoryCase{U'A', GeneralCategory::Lu}, CategoryCase{U'a', GeneralCategory::Ll},
        CategoryCase{U'\u0641', GeneralCategory::Lo}, CategoryCase{U'7', GeneralCategory::Nd},
        CategoryCase{U' ', GeneralCategory::Zs}, CategoryCase{U'\u00A0', GeneralCategory::Zs},
        CategoryCase{U'\u3000', GeneralCategory::Zs}, CategoryCase{U'\u2028', GeneralCategory::Zl},
        CategoryCase{U'\u2029', GeneralCategory::Zp}, CategoryCase{0x00, GeneralCategory::Cc},
        CategoryCase{0x1B, GeneralCategory::Cc}, CategoryCase{0x7F, GeneralCategory::Cc},
        CategoryCase{0x85, GeneralCategory::Cc}, CategoryCase{U'\u200F', GeneralCategory::Cf},
        CategoryCase{U'\uFEFF', GeneralCategory::Cf}, CategoryCase{0xD800, GeneralCategory::Cs},
        CategoryCase{0xDFFF, GeneralCategory::Cs}, CategoryCase{U'\uE000', GeneralCategory::Co},
        CategoryCase{U'\U0010FFFD', GeneralCategory::Co}, CategoryCase{0x0378, GeneralCategory::Cn},
        CategoryCase{U'\U0010FFFF', GeneralCategory::Cn},
        CategoryCase{0x110000, GeneralCategory::Cn}, CategoryCase{U'\u0301', GeneralCategory::Mn},
        CategoryCase{U'\u2014', GeneralCategory::Pd}, CategoryCase{U'/', GeneralCategory::Po},
        CategoryCase{U'\'', GeneralCategory::Po}, CategoryCase{U'\u00AB', GeneralCategory::Pi},
        CategoryCase{U'$', GeneralCategory::Sc}, CategoryCase{U'\U0001F600', GeneralCategory::So}));

TEST(GraphemeExtendTest, MarksAndJoinersExtendOthersDoNot) {
  for (const char32_t extend : {U'\u0301', U'\u064B', U'\u200C', U'\u20DD', U'\uFE0F'}) {
    EXPECT_TRUE(has_grapheme_extend(extend)) << std::hex << static_cast<unsigned>(extend);
  }
  // U+200D (zero width joiner) is Cf but not Grapheme_Extend; spacing marks (Mc) mostly are not.
  for (const char32_t other : {U'a', U' ', U'\u0641', U'\u200D', U'\u0903', U'\u200F'}) {
    EXPECT_FALSE(has_grapheme_extend(other)) << std::hex << static_cast<unsigned>(other);
  }
}

}  // namespace
}  // namespace core::text
