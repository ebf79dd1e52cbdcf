/*
 * Derives the allow- and deny- permissions from kOwnCommands and looks them up by identifier.
 * Grants and manifest build their names through the same helpers, so the two sides match.
 */
#include "app/permission_manifest.h"

#include <algorithm>

namespace app {
namespace {

// "allow-" with "orvik_app_ready" gives "allow-orvik-app-ready".
std::string permission_name(std::string_view prefix, std::string_view command) {
  std::string name(prefix);
  name += command;
  std::ranges::replace(name, '_', '-');
  return name;
}

}  // namespace

// The pointer leads into the permissions vector, so it lasts only while the manifest lives and the
// vector is not changed. Null means no match.
const Permission* PermissionManifest::find(std::string_view identifier) const {
  const auto found = std::ranges::find(permissions, identifier, &Permission::identifier);
  return found == permissions.end() ? nullptr : &*found;
}

std::string allow_permission(std::string_view command) {
  return permission_name("allow-", command);
}

std::string deny_permission(std::string_view command) {
  return permission_name("deny-", command);
}

PermissionManifest own_manifest() {
  PermissionManifest manifest{kOwnManifestKey, {}};
  manifest.permissions.reserve(2 * kOwnCommands.size());
  for (const std::string_view command : kOwnCommands) {
    manifest.permissions.push_back({allow_permission(command), {command}, {}});
    manifest.permissions.push_back({deny_permission(command), {}, {command}});
  }
  return manifest;
}

}  // namespace app
