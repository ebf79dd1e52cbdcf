// The sign-in service's origin: "https://" and the panel host, no port, path or trailing "/".
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "build_settings.h"

namespace signin {

namespace origin_detail {
inline constexpr std::string_view kScheme = "https://";
inline constexpr auto kChars = [] {
  std::array<char, kScheme.size() + build_settings::kPanelHost.size()> chars{};
  auto end = std::ranges::copy(kScheme, chars.begin()).out;
  std::ranges::copy(build_settings::kPanelHost, end);
  return chars;
}();
}  // namespace origin_detail

inline constexpr std::string_view SIGNIN_ORIGIN{origin_detail::kChars.data(),
                                                origin_detail::kChars.size()};

}  // namespace signin
