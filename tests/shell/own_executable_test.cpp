#include "platform/own_executable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

TEST(OwnExecutable, IsTheRunningTestProgram) {
  auto path = platform::own_executable_path();
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(path->filename(), "shell_platform_test");
  EXPECT_TRUE(std::filesystem::is_regular_file(*path));
}

TEST(OwnExecutable, AfterItsFileIsReplacedIsThePathOfTheNewFile) {
  const test_support::ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  const std::filesystem::path probe = scratch.path() / "probe";
  std::filesystem::copy_file(ORVIK_OWN_EXECUTABLE_PROBE, probe);

  FILE* output = popen(probe.c_str(), "r");
  ASSERT_NE(output, nullptr);
  std::string text;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, output) != nullptr) {
    text += buffer;
  }
  ASSERT_EQ(pclose(output), 0);
  EXPECT_EQ(text, probe.string() + "\n" + probe.string() + "\n");
}

}  // namespace
