#include "src/signin/signin_enabled.h"

#include <cstdlib>

#include "core/text/utf.h"
#include "core/text/white_space.h"

namespace shell {

bool shared_signin_enabled_for(std::optional<std::string_view> value) {
  if (!value || core::text::utf8_with_replacement(*value) != *value) {
    return true;
  }
  return core::text::trim_white_space(*value) != "0";
}

bool shared_signin_enabled() {
  const char* value = std::getenv("ORVIK_SHARED_SIGNIN");
  if (value == nullptr) {
    return shared_signin_enabled_for(std::nullopt);
  }
  return shared_signin_enabled_for(std::string_view(value));
}

}  // namespace shell
