// The application's own permission manifest: an allow- and a deny- permission per own command.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The page commands the application serves itself.
inline constexpr std::array<std::string_view, 26> kOwnCommands = {
    "orvik_app_ready",
    "orvik_fennet_begin",
    "orvik_fennet_cancel",
    "orvik_fennet_chunk",
    "orvik_fennet_install",
    "orvik_fennet_installed",
    "orvik_fennet_launch",
    "orvik_gate_open",
    "orvik_gate_show",
    "orvik_open_app_window",
    "orvik_open_window",
    "orvik_signin_forget",
    "orvik_signin_forget_here",
    "orvik_signin_mint",
    "orvik_signin_share",
    "orvik_signin_state",
    "orvik_update_begin",
    "orvik_update_chunk",
    "orvik_update_install",
    "orvik_window_ctl",
    "tts_available",
    "tts_speak",
    "tts_stop",
    "vesk_devtools",
    "vesk_private_window",
    "vesk_set_options",
};

inline constexpr std::string_view kOwnManifestKey = "__app-acl__";

struct Permission {
  std::string identifier;
  std::vector<std::string_view> allowed_commands;
  std::vector<std::string_view> denied_commands;
};

struct PermissionManifest {
  std::string_view key;
  std::vector<Permission> permissions;

  const Permission* find(std::string_view identifier) const;
};

// "allow-" / "deny-" followed by the command name with every "_" turned into "-".
std::string allow_permission(std::string_view command);
std::string deny_permission(std::string_view command);

// For every own command, in order, its allow- and then its deny- permission.
PermissionManifest own_manifest();

}  // namespace app
