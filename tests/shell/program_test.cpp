// The built program, started as a user would start it (no display needed for these runs).
#include <gtest/gtest.h>

#include <csignal>

#include "platform/process_starter.h"
#include "tests/support/scratch_dir.h"

namespace {

struct Outcome {
  std::optional<int> exit_code;
  int signal = 0;
  std::string output;  // standard output and standard error together
};

Outcome run_program(std::vector<std::string> arguments) {
  std::vector<std::string> sh_arguments = {"-c", "exec \"$0\" \"$@\" 2>&1", ORVIK_SHELL_PROGRAM};
  sh_arguments.insert(sh_arguments.end(), arguments.begin(), arguments.end());
  auto finished =
      platform::system_process_starter().run({.program = "sh",
                                              .arguments = sh_arguments,
                                              .standard_output = platform::ChildOutput::capture});
  EXPECT_TRUE(finished) << finished.error();
  if (!finished) {
    return {};
  }
  return {finished->exit_code, finished->signal, finished->standard_output};
}

// Without a reachable credential store: the state mode reports "signed out", the sign-out mode
// fails with "no-vault". The state switch wins wherever it stands; an address is ignored.
TEST(Program, CommandLineModesWithoutACredentialStore) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
    int exit_code;
  };
  const Case cases[] = {
      {{"--orvik-signout"}, "shared sign-in: sign-out failed (no-vault)\n", 2},
      {{"https://x.example/", "--orvik-signout"},
       "shared sign-in: sign-out failed (no-vault)\n",
       2},
      {{"--orvik-signout", "--orvik-signin-state"}, "shared sign-in: signed out\n", 0},
      {{"--orvik-signin-state", "--orvik-signout"}, "shared sign-in: signed out\n", 0},
      {{"--orvik-signin-state"}, "shared sign-in: signed out\n", 0},
  };
  test_support::ScratchDir dir;
  test_support::ScopedEnv signin_dir("ORVIK_SIGNIN_DIR", (dir.path() / "signin").c_str());
  test_support::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  test_support::ScopedEnv display("DISPLAY", nullptr);
  test_support::ScopedEnv off("ORVIK_SHARED_SIGNIN", "0");  // the modes do not read it
  for (const Case& c : cases) {
    Outcome outcome = run_program(c.arguments);
    EXPECT_EQ(outcome.exit_code, c.exit_code) << c.message;
    EXPECT_EQ(outcome.output, c.message);
  }
}

TEST(Program, WindowModeWithoutADisplayIsAFatalStop) {
  test_support::ScopedEnv display("DISPLAY", nullptr);
  test_support::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"--ORVIK-SIGNOUT"}, {"--orvik-signout=1"}}) {
    Outcome outcome = run_program(arguments);
    EXPECT_FALSE(outcome.exit_code.has_value());
    EXPECT_EQ(outcome.signal, SIGABRT);
    EXPECT_NE(outcome.output.find("error while running orvik desktop shell: "), std::string::npos)
        << outcome.output;
  }
}

}  // namespace
