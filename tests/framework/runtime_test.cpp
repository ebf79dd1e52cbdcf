#include "framework/runtime.h"

#include <gtest/gtest.h>

#include <chrono>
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

TEST(RuntimeTest, SharedRuntimeRunsBlockingWorkWithAVoidResult) {
  std::promise<bool> done;
  Runtime::shared().spawn_blocking(
      [] {}, [&](std::expected<void, std::string> result) { done.set_value(result.has_value()); });
  EXPECT_TRUE(done.get_future().get());
}

}  // namespace
}  // namespace framework
