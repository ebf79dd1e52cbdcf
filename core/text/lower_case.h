// Full Unicode lower-casing (root locale, with the special casings that change lengths).
#pragma once

#include <string>
#include <string_view>

namespace core::text {

// text lower-cased; ill-formed bytes become U+FFFD first.
std::string to_lower(std::string_view text);

}  // namespace core::text
