#include "platform/temporary_directory.h"

#include <gtest/gtest.h>

#include "tests/shell/scratch_dir.h"

namespace {

TEST(TemporaryDirectory, TmpdirElseTmp) {
  {
    shell_test::ScopedEnv tmpdir("TMPDIR", "/var/tmp/orvik");
    EXPECT_EQ(platform::temporary_directory(), "/var/tmp/orvik");
  }
  {
    shell_test::ScopedEnv tmpdir("TMPDIR", "");
    EXPECT_EQ(platform::temporary_directory(), "/tmp");
  }
  shell_test::ScopedEnv tmpdir("TMPDIR", nullptr);
  EXPECT_EQ(platform::temporary_directory(), "/tmp");
}

}  // namespace
