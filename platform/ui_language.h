// The user's interface language as a Windows language identifier (primary language in the low
// 10 bits, sublanguage above), the form in which the program tests it.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// English (United States), taken for "C", "POSIX", an empty locale and languages not in the table.
inline constexpr std::uint16_t kDefaultUiLanguage = 0x0409;

// Maps a locale name ("fa_IR.UTF-8", "de", "pt_BR@euro", "en-GB") to a language identifier. The
// language gives the primary language; the identifier carries the default sublanguage (1), except
// for the few regions listed where Windows numbers them differently.
std::uint16_t ui_language_for_locale(std::string_view locale);

// The user's message locale: the first non-empty entry of LANGUAGE, else LC_ALL, LC_MESSAGES, LANG
// (the first that is set and not empty), mapped by ui_language_for_locale.
std::uint16_t user_default_ui_language();

}  // namespace platform
