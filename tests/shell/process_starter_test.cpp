#include "platform/process_starter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/scratch_dir.h"

namespace {

using platform::ChildOutput;
using platform::ProcessCommand;
using test_support::ScopedEnv;
using test_support::ScratchDir;

platform::ProcessStarter& starter() {
  return platform::system_process_starter();
}

TEST(ProcessStarter, PassesArgumentsAsGivenWithoutAShell) {
  const std::vector<std::string> arguments = {
      "query", "HKCU\\Software\\a b", "/v", "$HOME; echo x", "", "'\"*"};
  ProcessCommand command{
      .program = "printf", .arguments = {"%s\\0"}, .standard_output = ChildOutput::capture};
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  auto finished = starter().run(command);
  ASSERT_TRUE(finished) << finished.error();
  std::string expected;
  for (const std::string& argument : arguments) {
    expected += argument;
    expected.push_back('\0');
  }
  EXPECT_EQ(finished->standard_output, expected);
  EXPECT_EQ(finished->exit_code, 0);
}

TEST(ProcessStarter, FindsProgramsThroughPathAndByPath) {
  ScratchDir dir;
  dir.write_script("orvik-stand-in", "echo \"called $1\"\nexit 3\n");
  {
    ScopedEnv path("PATH", (dir.path().string() + ":/usr/bin:/bin").c_str());
    auto by_name = starter().run({.program = "orvik-stand-in",
                                  .arguments = {"by-name"},
                                  .standard_output = ChildOutput::capture});
    ASSERT_TRUE(by_name) << by_name.error();
    EXPECT_EQ(by_name->standard_output, "called by-name\n");
    EXPECT_EQ(by_name->exit_code, 3);
  }
  auto by_path = starter().run({.program = (dir.path() / "orvik-stand-in").string(),
                                .arguments = {"by-path"},
                                .standard_output = ChildOutput::capture});
  ASSERT_TRUE(by_path) << by_path.error();
  EXPECT_EQ(by_path->standard_output, "called by-path\n");
}

TEST(ProcessStarter, MissingProgramIsAnErrorWithTheSystemText) {
  ScratchDir dir;
  ScopedEnv path("PATH", dir.path().c_str());
  auto finished = starter().run({.program = "orvik-no-such-program", .hidden = true});
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error(), "No such file or directory");
  auto detached = starter().start_detached({.program = "orvik-no-such-program"});
  ASSERT_FALSE(detached);
  EXPECT_EQ(detached.error(), "No such file or directory");
  EXPECT_FALSE(starter().run({.program = ""}));
}

TEST(ProcessStarter, DiscardedOutputIsNotCapturedAndSignalIsReported) {
  auto finished = starter().run({.program = "sh",
                                 .arguments = {"-c", "echo out; echo err >&2; kill -9 $$"},
                                 .standard_output = ChildOutput::discard,
                                 .standard_error = ChildOutput::discard});
  ASSERT_TRUE(finished) << finished.error();
  EXPECT_EQ(finished->standard_output, "");
  EXPECT_FALSE(finished->exit_code.has_value());
  EXPECT_EQ(finished->signal, 9);
}

TEST(ProcessStarter, DetachedChildRunsOnWithoutBeingWaitedFor) {
  ScratchDir dir;
  const std::string marker = (dir.path() / "done").string();
  const auto started = std::chrono::steady_clock::now();
  auto result = starter().start_detached(
      {.program = "sh", .arguments = {"-c", "sleep 0.3; echo \"$0\" > \"$1\"", "ran", marker}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
  EXPECT_FALSE(std::filesystem::exists(marker));
  for (int i = 0; i < 100 && dir.read("done").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(dir.read("done"), "ran\n");
}

TEST(ProcessStarter, ChildInheritsTheEnvironment) {
  ScopedEnv variable("ORVIK_TEST_INHERITED", "yes it is");
  auto finished = starter().run({.program = "sh",
                                 .arguments = {"-c", "printf %s \"$ORVIK_TEST_INHERITED\""},
                                 .standard_output = ChildOutput::capture});
  ASSERT_TRUE(finished) << finished.error();
  EXPECT_EQ(finished->standard_output, "yes it is");
}

}  // namespace
