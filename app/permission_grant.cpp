/*
 * Describes which windows and origins may call which commands, and turns that description into the
 * framework's allowed and denied tables. own_grant() names permissions only as text;
 * resolve_grant() compiles the patterns first, builds one shared list of entries from them, and
 * then files that list under the commands behind each permission. The first pattern or permission
 * that fails ends the work, and no partial tables are returned.
 */
#include "app/permission_grant.h"

#include "build_settings.h"
#include "framework/commands/builtin_commands.h"

namespace app {
namespace {

// Fills a command's slot only once. A command reached through two permissions keeps one set of
// entries; within one resolve_grant() call both sets would be equal, so skipping the second loses
// nothing.
void add_entries(framework::CommandTable& table, std::string_view command,
                 const std::vector<framework::PermissionEntry>& entries) {
  auto& slot = table[std::string(command)];
  if (slot.empty()) {
    slot = entries;
  }
}

}  // namespace

Grant own_grant() {
  Grant grant;
  grant.windows = {"main", "orvik-battle-*", "private-*"};
  grant.origins = {
      framework::LocalOrigin{},
      "https://" + std::string(build_settings::kPanelHost),
      "https://" + std::string(build_settings::kSecondHost),
      "https://*." + std::string(build_settings::kMakerDomain),
  };
  grant.permissions.emplace_back(kFrameworkDefaults);
  for (const std::string_view command : kOwnCommands) {
    grant.permissions.push_back(allow_permission(command));
  }
  return grant;
}

std::expected<framework::PermissionTables, std::string> resolve_grant(
    const Grant& grant, const PermissionManifest& manifest) {
  std::vector<framework::WindowPattern> windows;
  for (const std::string& text : grant.windows) {
    auto pattern = framework::WindowPattern::compile(text);
    if (!pattern) {
      return std::unexpected(pattern.error());
    }
    windows.push_back(std::move(*pattern));
  }
  std::vector<framework::PermissionEntry> entries;
  for (const GrantOrigin& origin : grant.origins) {
    // Stays local unless the variant holds a text, which is then compiled as a remote pattern.
    framework::OriginContext context = framework::LocalOrigin{};
    if (const auto* text = std::get_if<std::string>(&origin)) {
      auto pattern = framework::OriginPattern::compile(*text);
      if (!pattern) {
        return std::unexpected(pattern.error());
      }
      context = std::move(*pattern);
    }
    entries.push_back({std::move(context), windows, {}});
  }

  framework::PermissionTables tables;
  for (const std::string& identifier : grant.permissions) {
    // Must come before the manifest lookup: this name is no manifest identifier and would be
    // reported there as unknown.
    if (identifier == kFrameworkDefaults) {
      for (const framework::BuiltinCommand& command : framework::builtin_commands()) {
        add_entries(tables.allowed, command.name, entries);
      }
      continue;
    }
    const Permission* permission = manifest.find(identifier);
    if (permission == nullptr) {
      return std::unexpected("unknown permission \"" + identifier + "\"");
    }
    for (const std::string_view command : permission->allowed_commands) {
      add_entries(tables.allowed, command, entries);
    }
    for (const std::string_view command : permission->denied_commands) {
      add_entries(tables.denied, command, entries);
    }
  }
  return tables;
}

}  // namespace app
