#include "src/main/launch_mode.h"

#include <gtest/gtest.h>

namespace {

using shell::LaunchMode;

TEST(LaunchMode, WholeByteExactSwitchesInAnyPosition) {
  struct Case {
    std::vector<std::string> arguments;
    LaunchMode expected;
  };
  const Case cases[] = {
      {{"shell"}, LaunchMode::window},
      {{}, LaunchMode::window},
      {{"shell", "--orvik-signout"}, LaunchMode::signout},
      {{"shell", "https://panel/", "--orvik-signout"}, LaunchMode::signout},
      {{"shell", "--orvik-signin-state"}, LaunchMode::signin_state},
      {{"shell", "--orvik-signout", "--orvik-signin-state"}, LaunchMode::signin_state},
      {{"shell", "--orvik-signin-state", "--orvik-signout"}, LaunchMode::signin_state},
      {{"shell", "--orvik-signout", "--orvik-signout"}, LaunchMode::signout},
      {{"--orvik-signout"}, LaunchMode::signout},
      {{"--orvik-signin-state", "x"}, LaunchMode::signin_state},
      {{"/usr/bin/--orvik-signout"}, LaunchMode::window},
      {{"shell", "--ORVIK-SIGNOUT"}, LaunchMode::window},
      {{"shell", "--Orvik-Signin-State"}, LaunchMode::window},
      {{"shell", "--orvik-signout=1"}, LaunchMode::window},
      {{"shell", "--orvik-signin-state=yes"}, LaunchMode::window},
      {{"shell", "--orvik-signouts"}, LaunchMode::window},
      {{"shell", "--orvik-signin"}, LaunchMode::window},
      {{"shell", "--orvik-sign"}, LaunchMode::window},
      {{"shell", " --orvik-signout"}, LaunchMode::window},
      {{"shell", "--orvik-signout "}, LaunchMode::window},
      {{"shell", std::string("--orvik-signout\0x", 17)}, LaunchMode::window},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& argument : c.arguments) {
      joined += "[" + argument + "]";
    }
    EXPECT_EQ(shell::choose_launch_mode(c.arguments), c.expected) << joined;
  }
}

}  // namespace
