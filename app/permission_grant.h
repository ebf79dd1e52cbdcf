// The grant that opens commands to the panel's windows and origins, and its resolution into the
// framework's allowed and denied command tables.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/permission_manifest.h"
#include "framework/permission_table.h"

namespace app {

// Stands for the framework's default command sets in a grant.
inline constexpr std::string_view kFrameworkDefaults = "framework-defaults";

// An origin of a grant: the local origin, or a remote origin pattern text.
using GrantOrigin = std::variant<framework::LocalOrigin, std::string>;

struct Grant {
  std::vector<std::string> windows;
  std::vector<GrantOrigin> origins;
  std::vector<std::string> permissions;
};

// Windows "main", "orvik-battle-*", "private-*"; the local origin, then https on the panel host,
// on the second host and on any subdomain of the maker's domain; the framework's defaults and
// every own allow- permission.
Grant own_grant();

// Every command a granted permission allows (or denies) gets one entry per grant origin, in
// order, each with all the grant's window patterns. A pattern that does not compile or a
// permission that no manifest holds is an error.
std::expected<framework::PermissionTables, std::string> resolve_grant(
    const Grant& grant, const PermissionManifest& manifest);

}  // namespace app
