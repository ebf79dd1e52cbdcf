#include "platform/ui_language.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

namespace {

using test_support::ScopedEnv;

TEST(UiLanguage, LocaleNamesMapToWindowsLanguageIds) {
  struct Case {
    const char* locale;
    std::uint16_t expected;
  };
  const Case cases[] = {
      {"fa_IR.UTF-8", 0x0429},  {"fa", 0x0429},
      {"FA-ir", 0x0429},        {"en_US.UTF-8", 0x0409},
      {"en_GB", 0x0809},        {"ar_SA.utf8", 0x0401},
      {"ar_EG", 0x0401},        {"de_DE@euro", 0x0407},
      {"fr_FR", 0x040c},        {"pt_BR", 0x0416},
      {"zh_CN.GB2312", 0x0804}, {"C", 0x0409},
      {"POSIX", 0x0409},        {"C.UTF-8", 0x0409},
      {"xx_YY", 0x0409},        {"", 0x0409},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ui_language_for_locale(c.locale), c.expected) << c.locale;
  }
}

TEST(UiLanguage, MessageLocaleIsReadInItsOrder) {
  ScopedEnv language("LANGUAGE", "fa:en");
  ScopedEnv all("LC_ALL", "de_DE.UTF-8");
  ScopedEnv messages("LC_MESSAGES", "fr_FR.UTF-8");
  ScopedEnv lang("LANG", "ar_SA.UTF-8");
  EXPECT_EQ(platform::user_default_ui_language(), 0x0429);
  {
    ScopedEnv empty_language("LANGUAGE", "");
    EXPECT_EQ(platform::user_default_ui_language(), 0x0407);
    ScopedEnv no_all("LC_ALL", nullptr);
    EXPECT_EQ(platform::user_default_ui_language(), 0x040c);
    ScopedEnv no_messages("LC_MESSAGES", "");
    EXPECT_EQ(platform::user_default_ui_language(), 0x0401);
    ScopedEnv no_lang("LANG", nullptr);
    EXPECT_EQ(platform::user_default_ui_language(), platform::kDefaultUiLanguage);
  }
}

TEST(UiLanguage, FirstNonEmptyEntryOfLanguageDecides) {
  ScopedEnv all("LC_ALL", "de_DE.UTF-8");
  struct Case {
    const char* language;
    std::uint16_t expected;
  };
  const Case cases[] = {
      {"fa", 0x0429},    {"fa_IR:en", 0x0429}, {":fa", 0x0429}, {"::fa:en", 0x0429},
      {"en:fa", 0x0409}, {":", 0x0407},        {":::", 0x0407}, {"", 0x0407},
  };
  for (const Case& c : cases) {
    ScopedEnv language("LANGUAGE", c.language);
    EXPECT_EQ(platform::user_default_ui_language(), c.expected) << '"' << c.language << '"';
  }
}

}  // namespace
