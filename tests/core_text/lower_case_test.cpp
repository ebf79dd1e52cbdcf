#include "core/text/lower_case.h"

#include <gtest/gtest.h>

namespace core::text {
namespace {

TEST(LowerCaseTest, LowerCasesEveryScript) {
  EXPECT_EQ(to_lower("C:\\Program Files\\ORVIK\\Setup.EXE"), "c:\\program files\\orvik\\setup.exe");
  EXPECT_EQ(to_lower("\xc3\x89T\xc3\x89"), "\xc3\xa9t\xc3\xa9");                // ÉTÉ
  EXPECT_EQ(to_lower("\xd0\x9c\xd0\x98\xd0\xa0"), "\xd0\xbc\xd0\xb8\xd1\x80");  // МИР
  EXPECT_EQ(to_lower("\xd8\xa7\xd9\x88\xd8\xb1\xd9\x88\xdb\x8c\xda\xa9"),       // no case
            "\xd8\xa7\xd9\x88\xd8\xb1\xd9\x88\xdb\x8c\xda\xa9");
}

TEST(LowerCaseTest, UsesFullMappingsOfTheRootLocale) {
  // U+0130 lower-cases to "i" + U+0307 (three bytes become three), outside Turkish.
  EXPECT_EQ(to_lower("\xc4\xb0"), "i\xcc\x87");
  // Plain I stays the dotted i of the root locale, not Turkish dotless.
  EXPECT_EQ(to_lower("I"), "i");
  // Final sigma depends on context.
  EXPECT_EQ(to_lower("\xce\x9f\xce\xa3"), "\xce\xbf\xcf\x82");
  EXPECT_EQ(to_lower("\xce\xa3\xce\x9f"), "\xcf\x83\xce\xbf");
  // Outside the basic plane: DESERET CAPITAL LONG I.
  EXPECT_EQ(to_lower("\xf0\x90\x90\x80"), "\xf0\x90\x90\xa8");
}

TEST(LowerCaseTest, ReplacesIllFormedBytes) {
  EXPECT_EQ(to_lower("A\xffZ"), "a\xef\xbf\xbdz");
  EXPECT_EQ(to_lower(""), "");
}

}  // namespace
}  // namespace core::text
