#include "platform/temporary_directory.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

namespace {

TEST(TemporaryDirectory, TmpdirElseTmp) {
  {
    test_support::ScopedEnv tmpdir("TMPDIR", "/var/tmp/orvik");
    EXPECT_EQ(platform::temporary_directory(), "/var/tmp/orvik");
  }
  {
    test_support::ScopedEnv tmpdir("TMPDIR", "");
    EXPECT_EQ(platform::temporary_directory(), "/tmp");
  }
  test_support::ScopedEnv tmpdir("TMPDIR", nullptr);
  EXPECT_EQ(platform::temporary_directory(), "/tmp");
}

}  // namespace
