/*
 * Checks that the window title is the Persian one for Persian language ids and locales, and the
 * Latin one otherwise.
 */
#include "src/main/app_title.h"

#include <gtest/gtest.h>

#include "build_settings.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(AppTitle, PersianPrimaryLanguageGivesThePersianTitle) {
  const std::string persian(build_settings::kTitleFa);
  struct Case {
    std::uint16_t language_id;
    std::string expected;
  };
  // The low ten bits hold the primary language, 0x29 for Persian. 0xfc29 reduces to 0x029 and
  // matches, while 0x0629 reduces to 0x229 and doesn't, which a mask of eight bits would get
  // wrong.
  const Case cases[] = {
      {0x0429, persian},      {0x0029, persian},      {0xfc29, persian},
      {0x0409, "Ovel Dwell"}, {0x0401, "Ovel Dwell"}, {0x048c, "Ovel Dwell"},
      {0x0000, "Ovel Dwell"}, {0x0629, "Ovel Dwell"}, {0x0428, "Ovel Dwell"},
      {0x002b, "Ovel Dwell"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::app_title_for_language(c.language_id), c.expected)
        << std::hex << c.language_id;
  }
}

TEST(AppTitle, FollowsTheUserLocale) {
  test_support::ScopedEnv language("LANGUAGE", nullptr);
  test_support::ScopedEnv all("LC_ALL", "fa_IR.UTF-8");
  EXPECT_EQ(shell::app_title(), build_settings::kTitleFa);
  test_support::ScopedEnv english("LC_ALL", "en_US.UTF-8");
  EXPECT_EQ(shell::app_title(), "Ovel Dwell");
}

}  // namespace
