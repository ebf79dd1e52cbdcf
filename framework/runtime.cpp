#define ASIO_STANDALONE
#include "framework/runtime.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace framework {
namespace {
// An idle blocking thread ends after this long without work.
constexpr auto kBlockingIdleTime = std::chrono::seconds(10);
}  // namespace

struct Runtime::State {
  std::unique_ptr<asio::thread_pool> workers;
  std::mutex mutex;
  std::condition_variable wake;
  struct Job {
    std::function<void()> run;
    std::function<void(const char*)> fail;
  };
  std::deque<Job> queue;
  std::size_t threads = 0;
  std::size_t idle = 0;
  std::size_t max_blocking = 0;
  bool closed = false;
};

namespace {
void blocking_thread(std::shared_ptr<Runtime::State> state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    ++state->idle;
    bool woke = state->wake.wait_for(lock, kBlockingIdleTime,
                                     [&] { return !state->queue.empty() || state->closed; });
    --state->idle;
    if (!woke || state->queue.empty()) {
      --state->threads;
      return;
    }
    auto job = std::move(state->queue.front());
    state->queue.pop_front();
    lock.unlock();
    job.run();
    job = {};
    lock.lock();
  }
}
}  // namespace

Runtime& Runtime::shared() {
  // Never destroyed: detached tasks may run until the process ends.
  static Runtime* runtime = new Runtime(std::max(4u, std::thread::hardware_concurrency()), 512);
  return *runtime;
}

Runtime::Runtime(std::size_t workers, std::size_t max_blocking)
    : state_(std::make_shared<State>()) {
  state_->workers = std::make_unique<asio::thread_pool>(std::max<std::size_t>(workers, 1));
  state_->max_blocking = std::max<std::size_t>(max_blocking, 1);
}

Runtime::~Runtime() {
  shutdown();
}

bool Runtime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) {
      return false;
    }
  }
  asio::post(*state_->workers, std::move(task));
  return true;
}

void Runtime::enqueue_blocking(std::function<void()> run, std::function<void(const char*)> fail) {
  std::unique_lock lock(state_->mutex);
  if (state_->closed) {
    lock.unlock();
    fail(kBlockingPoolClosed);
    return;
  }
  state_->queue.push_back({std::move(run), std::move(fail)});
  if (state_->idle < state_->queue.size() && state_->threads < state_->max_blocking) {
    try {
      std::thread(blocking_thread, state_).detach();
      ++state_->threads;
    } catch (const std::system_error&) {
      // The threads there are will get to the work; with none, it cannot run.
      if (state_->threads == 0) {
        auto job = std::move(state_->queue.back());
        state_->queue.pop_back();
        lock.unlock();
        job.fail(kNoBlockingThread);
        return;
      }
    }
  }
  state_->wake.notify_one();
}

void Runtime::shutdown() {
  std::deque<State::Job> abandoned;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) {
      return;
    }
    state_->closed = true;
    abandoned.swap(state_->queue);
  }
  state_->wake.notify_all();
  for (auto& job : abandoned) {
    job.fail(kBlockingPoolClosed);
  }
  state_->workers->join();
}

}  // namespace framework
