#include "src/main/app_title.h"

#include "build_settings.h"
#include "platform/ui_language.h"

namespace shell {
namespace {

constexpr std::uint16_t kPrimaryLanguageMask = 0x3ff;
constexpr std::uint16_t kPersian = 0x29;

}  // namespace

std::string app_title_for_language(std::uint16_t language_id) {
  if ((language_id & kPrimaryLanguageMask) == kPersian) {
    return std::string(build_settings::kTitleFa);
  }
  return std::string(kLatinTitle);
}

std::string app_title() {
  return app_title_for_language(platform::user_default_ui_language());
}

}  // namespace shell
