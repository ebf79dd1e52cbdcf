#include "src/main/launch_mode.h"

#include <algorithm>

namespace shell {

LaunchMode choose_launch_mode(std::span<const std::string> arguments) {
  const bool signout = std::ranges::find(arguments, kSignoutSwitch) != arguments.end();
  const bool signin_state = std::ranges::find(arguments, kSigninStateSwitch) != arguments.end();
  if (signin_state) {
    return LaunchMode::signin_state;
  }
  if (signout) {
    return LaunchMode::signout;
  }
  return LaunchMode::window;
}

}  // namespace shell
