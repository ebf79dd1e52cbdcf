#include "framework/gtk/main_thread.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace framework::gtk {
namespace {

// A GLib main loop on the test's thread, marked as the main thread, for a thread of the test to
// hand work to.
class MainThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mark_main_thread();
    loop_ = g_main_loop_new(nullptr, FALSE);
  }
  void TearDown() override { g_main_loop_unref(loop_); }

  // Runs the loop, with `work` on a thread started once it runs, until quit() (10 s at most).
  void run_loop_with(std::function<void()> work) {
    struct Start {
      std::jthread worker;
      std::function<void()> work;
      bool timed_out = false;
      GMainLoop* loop;
    } start{{}, std::move(work), false, loop_};
    set_loop_running(true);
    g_idle_add_once(
        [](gpointer data) {
          auto* state = static_cast<Start*>(data);
          state->worker = std::jthread(state->work);
        },
        &start);
    const guint guard = g_timeout_add_seconds(
        10,
        [](gpointer data) -> gboolean {
          auto* state = static_cast<Start*>(data);
          state->timed_out = true;
          g_main_loop_quit(state->loop);
          return G_SOURCE_REMOVE;
        },
        &start);
    g_main_loop_run(loop_);
    set_loop_running(false);
    if (!start.timed_out) {
      g_source_remove(guard);
    }
    start.worker.join();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(start.timed_out) << "the loop was not quit within 10 s";
  }
  void quit() { g_main_loop_quit(loop_); }

  GMainLoop* loop_ = nullptr;
};

// What a thread writes before it posts is what the posted work reads on the main thread, in the
// order posted.
TEST_F(MainThreadTest, PostedWorkRunsOnTheMainThreadInOrderAndSeesWhatTheThreadWrote) {
  constexpr int kPosts = 64;
  std::array<int, kPosts> written{};
  std::vector<int> seen;
  int off_main = 0;
  run_loop_with([&] {
    for (int i = 0; i < kPosts; ++i) {
      written[static_cast<size_t>(i)] = i * 7;
      post_to_main([&, i] {
        off_main += on_main_thread() ? 0 : 1;
        seen.push_back(written[static_cast<size_t>(i)]);
        if (i == kPosts - 1) {
          quit();
        }
      });
    }
  });
  std::vector<int> expected;
  for (int i = 0; i < kPosts; ++i) {
    expected.push_back(i * 7);
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(off_main, 0);
}

// What the work writes on the main thread is what the waiting thread reads after run_on_main
// returns.
TEST_F(MainThreadTest, RunOnMainHandsTheOutcomeAndTheWorksWritesBackToTheThread) {
  std::vector<std::string> outcomes;
  int counter = 0;
  std::vector<int> read_by_thread;
  run_loop_with([&] {
    for (int i = 0; i < 20; ++i) {
      const Status status = run_on_main([&, i]() -> Status {
        ++counter;
        if (!on_main_thread()) {
          return std::unexpected(std::string("off the main thread"));
        }
        if (i % 2 == 1) {
          return std::unexpected("odd " + std::to_string(i));
        }
        return {};
      });
      read_by_thread.push_back(counter);
      outcomes.push_back(status ? "ok" : status.error());
    }
    post_to_main([this] { quit(); });
  });
  ASSERT_EQ(outcomes.size(), 20u);
  for (size_t i = 0; i < outcomes.size(); ++i) {
    EXPECT_EQ(outcomes[i], i % 2 == 1 ? "odd " + std::to_string(i) : "ok") << i;
    EXPECT_EQ(read_by_thread[i], static_cast<int>(i) + 1) << i;
  }
}

// Work handed over once the loop has ended is refused instead of waited for.
TEST_F(MainThreadTest, RunOnMainAfterTheLoopEndedIsRefused) {
  set_loop_running(false);
  bool ran = false;
  Status status;
  std::thread([&] {
    status = run_on_main([&]() -> Status {
      ran = true;
      return {};
    });
  }).join();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), kLoopEndedError);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace framework::gtk
