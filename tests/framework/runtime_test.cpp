#include "framework/runtime.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <thread>

namespace framework {
namespace {

using namespace std::chrono_literals;

TEST(RuntimeTest, SeveralLongBlockingWaitsRunAtOnce) {
  Runtime runtime(2, 16);
  constexpr int kWaits = 6;
  std::latch all_started(kWaits);
  std::latch release(1);
  std::vector<std::future<std::expected<int, std::string>>> waits;
  for (int i = 0; i < kWaits; ++i) {
    waits.push_back(runtime.spawn_blocking([&, i] {
      all_started.count_down();
      release.wait();
      return i;
    }));
  }
  // Every wait is running at the same time, more than there are workers.
  all_started.wait();
  // Workers are free meanwhile.
  std::promise<void> worker_ran;
  ASSERT_TRUE(runtime.spawn([&] { worker_ran.set_value(); }));
  EXPECT_EQ(worker_ran.get_future().wait_for(5s), std::future_status::ready);
  release.count_down();
  for (int i = 0; i < kWaits; ++i) {
    auto result = waits[static_cast<std::size_t>(i)].get();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, i);
  }
}

TEST(RuntimeTest, ShutDownPoolGivesTheRuntimeError) {
  Runtime runtime(1, 1);
  runtime.shutdown();
  auto result = runtime.spawn_blocking([] { return 1; }).get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), Runtime::kBlockingPoolClosed);
  EXPECT_FALSE(runtime.spawn([] {}));
}

TEST(RuntimeTest, QueuedBlockingWorkThatCannotStartGetsTheError) {
  Runtime runtime(1, 1);
  std::latch started(1);
  std::latch release(1);
  auto running = runtime.spawn_blocking([&] {
    started.count_down();
    release.wait();
    return 1;
  });
  started.wait();
  auto queued = runtime.spawn_blocking([] { return 2; });  // the only thread is busy
  std::thread closer([&] { runtime.shutdown(); });
  auto queued_result = queued.get();
  ASSERT_FALSE(queued_result);
  EXPECT_EQ(queued_result.error(), Runtime::kBlockingPoolClosed);
  release.count_down();
  EXPECT_EQ(running.get(), 1);
  closer.join();
}

// Fills the address space so that no thread can be started, then asks for blocking work; ends the
// process with 0 when the caller got the runtime's error.
[[noreturn]] void blocking_work_without_room_for_a_thread() {
  Runtime runtime(1, 4);
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  // Room for small allocations, none for a thread's stack.
  const rlim_t size = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (2u << 20);
  const rlimit limit{size, size};
  if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
    std::_Exit(2);
  }
  auto result = runtime.spawn_blocking([] { return 1; }).get();
  std::fprintf(stderr, "%s\n", result ? "ran" : result.error().c_str());
  std::_Exit(!result && result.error() == Runtime::kNoBlockingThread ? 0 : 1);
}

// With no blocking thread and no room for a new one, the work cannot run: its caller gets the
// runtime's error instead of an exception.
TEST(RuntimeDeathTest, BlockingWorkWithoutAThreadGivesTheRuntimeError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address-space limits and AddressSanitizer's shadow memory do not mix";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(blocking_work_without_room_for_a_thread(), ::testing::ExitedWithCode(0), "");
}

TEST(RuntimeTest, SharedRuntimeRunsBlockingWorkWithAVoidResult) {
  std::promise<bool> done;
  Runtime::shared().spawn_blocking(
      [] {}, [&](std::expected<void, std::string> result) { done.set_value(result.has_value()); });
  EXPECT_TRUE(done.get_future().get());
}

}  // namespace
}  // namespace framework
