// Which run the command line asks for.
#pragma once

#include <span>
#include <string>

namespace shell {

enum class LaunchMode {
  window,        // neither switch: the main window
  signin_state,  // "--orvik-signin-state": report the shared sign-in
  signout,       // "--orvik-signout": end the shared sign-in
};

inline constexpr std::string_view kSigninStateSwitch = "--orvik-signin-state";
inline constexpr std::string_view kSignoutSwitch = "--orvik-signout";

// Looks at every argument, the program's name included, for a whole, byte-exact switch. The
// sign-in state switch wins over the sign-out switch wherever either stands.
LaunchMode choose_launch_mode(std::span<const std::string> arguments);

}  // namespace shell
