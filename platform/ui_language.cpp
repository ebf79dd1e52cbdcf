#include "platform/ui_language.h"

#include <array>
#include <cstdlib>
#include <string>
#include <utility>

namespace platform {
namespace {

struct LanguageEntry {
  std::string_view language;
  std::uint16_t primary;
};

// ISO 639 code to Windows primary language.
constexpr std::array<LanguageEntry, 48> kPrimaryLanguages{{
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
    {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0a}, {"fi", 0x0b}, {"fr", 0x0c},
    {"he", 0x0d}, {"hu", 0x0e}, {"is", 0x0f}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
    {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18},
    {"ru", 0x19}, {"hr", 0x1a}, {"sk", 0x1b}, {"sq", 0x1c}, {"sv", 0x1d}, {"th", 0x1e},
    {"tr", 0x1f}, {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22}, {"be", 0x23}, {"sl", 0x24},
    {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"fa", 0x29}, {"vi", 0x2a}, {"hy", 0x2b},
    {"az", 0x2c}, {"eu", 0x2d}, {"ka", 0x37}, {"hi", 0x39}, {"ps", 0x63}, {"ckb", 0x92},
}};

struct RegionalEntry {
  std::string_view language;
  std::string_view region;
  std::uint16_t identifier;
};

// Regions whose identifier is not the primary language with sublanguage 1.
constexpr std::array<RegionalEntry, 7> kRegionalIdentifiers{{
    {"en", "GB", 0x0809},
    {"en", "AU", 0x0c09},
    {"en", "CA", 0x1009},
    {"zh", "CN", 0x0804},
    {"pt", "PT", 0x0816},
    {"es", "ES", 0x0c0a},
    {"de", "AT", 0x0c07},
}};

constexpr std::uint16_t kDefaultSublanguage = 1;

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::uint16_t ui_language_for_locale(std::string_view locale) {
  // language[_REGION][.codeset][@modifier]; BCP 47 tags use "-" between language and region.
  std::string_view name = locale.substr(0, locale.find_first_of(".@"));
  std::size_t separator = name.find_first_of("_-");
  std::string language;
  for (char c : name.substr(0, separator)) {
    language.push_back(ascii_lower(c));
  }
  std::string region;
  if (separator != std::string_view::npos) {
    for (char c : name.substr(separator + 1)) {
      region.push_back(ascii_upper(c));
    }
  }
  for (const RegionalEntry& entry : kRegionalIdentifiers) {
    if (entry.language == language && entry.region == region) {
      return entry.identifier;
    }
  }
  for (const LanguageEntry& entry : kPrimaryLanguages) {
    if (entry.language == language) {
      return static_cast<std::uint16_t>(kDefaultSublanguage << 10 | entry.primary);
    }
  }
  return kDefaultUiLanguage;
}

std::uint16_t user_default_ui_language() {
  // LANGUAGE is a priority list "fa:en"; empty entries are skipped, as gettext does.
  if (const char* language = std::getenv("LANGUAGE"); language != nullptr) {
    std::string_view list(language);
    while (!list.empty()) {
      const std::size_t end = list.find(':');
      const std::string_view entry = list.substr(0, end);
      if (!entry.empty()) {
        return ui_language_for_locale(entry);
      }
      list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    }
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return ui_language_for_locale(value);
    }
  }
  return kDefaultUiLanguage;
}

}  // namespace platform
