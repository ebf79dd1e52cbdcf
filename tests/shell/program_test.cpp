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

TEST(Program, CommandLineModesEndWithTheirMessageAndCode) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--orvik-signout"}, "--orvik-signout: shared sign-in is not available in this build\n"},
      {{"https://x.example/", "--orvik-signout"},
       "--orvik-signout: shared sign-in is not available in this build\n"},
      {{"--orvik-signout", "--orvik-signin-state"},
       "--orvik-signin-state: shared sign-in is not available in this build\n"},
      {{"--orvik-signin-state", "--orvik-signout"},
       "--orvik-signin-state: shared sign-in is not available in this build\n"},
  };
  test_support::ScopedEnv display("DISPLAY", nullptr);
  for (const Case& c : cases) {
    Outcome outcome = run_program(c.arguments);
    EXPECT_EQ(outcome.exit_code, 2) << c.message;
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
