// The check of an installer's file name as a page gives it.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace shell {

inline constexpr std::string_view kBadInstallerName = "bad installer name";
inline constexpr std::string_view kUnsupportedInstallerKind = "unsupported installer kind";
inline constexpr std::size_t kMaxInstallerNameBytes = 128;

// The safe file name of name: its last path component ("/" or "\" separate), with only the ASCII
// letters, digits, "-", "." and "_" kept and the dots at both ends removed. Fails with
// kBadInstallerName when that is empty or longer than 128 bytes, and with kUnsupportedInstallerKind
// unless it ends, in any letter case, with ".exe", ".msi", ".appimage" or ".deb".
std::expected<std::string, std::string> check_installer_name(std::string_view name);

// Whether name ends with suffix, ASCII letters compared without case; suffix is lower case.
bool ends_with_lower_case(std::string_view name, std::string_view suffix);

}  // namespace shell
