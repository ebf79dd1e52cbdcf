// The main window's title, by the user's interface language.
#pragma once

#include <cstdint>
#include <string>

namespace shell {

inline constexpr std::string_view kLatinTitle = "Ovel Dwell";

// The Persian display title when the primary language (low 10 bits) is Persian, else kLatinTitle.
std::string app_title_for_language(std::uint16_t language_id);

// The title for the user's interface language.
std::string app_title();

}  // namespace shell
