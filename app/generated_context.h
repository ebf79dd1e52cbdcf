// The application context: identity, package information, icons, the placeholder page and the
// permission tables, all fixed at build time.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "framework/context.h"

namespace app {

inline constexpr std::string_view kProductName = "Orvik-ovel-dwell-pa";
inline constexpr std::string_view kVersion = "1.2.0";
inline constexpr std::string_view kAuthors = "Orvik";
inline constexpr std::string_view kDescription = "Orvik desktop standalone \u2014 ovel-dwell-pa";
inline constexpr std::string_view kCodeName = "orvik_ovel_dwell_pa";
inline constexpr std::string_view kDistDir = "../dist-stub";
inline constexpr std::string_view kPlaceholderPagePath = "/index.html";

// Builds the whole context. Only the built-in texts can fail to parse (the version, a window or
// origin pattern): a defect of the build, reported as the error.
std::expected<framework::Context, std::string> generated_context();

}  // namespace app
