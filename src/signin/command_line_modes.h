// The two command-line modes: report or end the shared sign-in without a window.
#pragma once

#include <string>

namespace shell {

// The one line a mode prints and how the process ends.
struct ModeOutcome {
  bool to_stderr = false;
  std::string line;  // with its line feed
  int exit_code = 0;
};

// "--orvik-signin-state": whether a valid shared record is stored. Takes no lock, sends nothing.
ModeOutcome signin_state_mode();

// "--orvik-signout": the sign-out everywhere, under the device lock.
ModeOutcome signout_mode();

}  // namespace shell
