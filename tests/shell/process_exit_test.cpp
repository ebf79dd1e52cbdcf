#include "platform/process_exit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <semaphore>
#include <thread>

namespace {

std::binary_semaphore first_is_cleaning_up(0);

// Two threads ask to end the process, the second while the first is still in its clean-up: the
// first request's code is the exit code.
TEST(ProcessExitDeathTest, TheFirstRequestDecidesTheExitCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(+[] {
          first_is_cleaning_up.release();
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        std::thread([] { platform::exit_process(3); }).detach();
        first_is_cleaning_up.acquire();
        platform::exit_process(5);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
