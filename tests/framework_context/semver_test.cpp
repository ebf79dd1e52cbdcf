/*
 * Checks that parse_semver splits a version into three numbers, a pre-release part and a build
 * part, and returns an error for malformed text. Where to_string is checked, it must give back the
 * text that was parsed.
 */
#include "framework/semver.h"

#include <gtest/gtest.h>

namespace framework {
namespace {

TEST(SemVerTest, ParsesTheThreeParts) {
  const auto version = parse_semver("1.2.0");
  ASSERT_TRUE(version.has_value()) << version.error();
  EXPECT_EQ(*version, (SemVer{1, 2, 0, "", ""}));
  EXPECT_EQ(version->to_string(), "1.2.0");
}

TEST(SemVerTest, ParsesPreReleaseAndBuildParts) {
  // The first "-" opens the pre-release part and later ones belong to it, so "rc.1-x" stays whole.
  // The build part is kept as text, leading zeros included.
  const auto version = parse_semver("10.0.3-rc.1-x+build.007");
  ASSERT_TRUE(version.has_value()) << version.error();
  EXPECT_EQ(*version, (SemVer{10, 0, 3, "rc.1-x", "build.007"}));
  EXPECT_EQ(version->to_string(), "10.0.3-rc.1-x+build.007");
  // A "-" after the "+" is part of the build text and does not start a pre-release.
  EXPECT_EQ(parse_semver("0.0.0+a-b"), (SemVer{0, 0, 0, "", "a-b"}));
  // The largest value of an unsigned 64-bit number still parses. One more is in the refused list
  // below, so overflow is an error and does not wrap.
  EXPECT_EQ(parse_semver("18446744073709551615.0.0")->major, 18446744073709551615u);
}

// Leading zeros are refused in the three numbers and in a numeric pre-release such as "01", but
// not in build text. Blanks around the version are not trimmed.
TEST(SemVerTest, RefusesMalformedVersions) {
  for (const char* text : {"",
                           "1",
                           "1.2",
                           "1.2.0.3",
                           "1..0",
                           ".1.2",
                           "1.2.",
                           "01.2.0",
                           "1.02.0",
                           "1.2.00",
                           "a.b.c",
                           "1.2.0-",
                           "1.2.0+",
                           "1.2.0-rc..1",
                           "1.2.0-01",
                           "1.2.0-rc_1",
                           "1.2.0+b+c",
                           " 1.2.0",
                           "1.2.0 ",
                           "+1.2.0",
                           "-1.2.0",
                           "1.2.-0",
                           "18446744073709551616.0.0",
                           "1.2.0-\xc3\xa9"}) {
    EXPECT_FALSE(parse_semver(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace framework
