// The process-wide asynchronous runtime: worker threads for command tasks and a separate pool for
// blocking work (child programs, network, long waits).
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

namespace framework {

class Runtime {
 public:
  // The one runtime of the process, created the first time it is needed and never destroyed.
  static Runtime& shared();

  // A runtime of its own (tests); `workers` task threads, at most `max_blocking` blocking threads.
  Runtime(std::size_t workers, std::size_t max_blocking);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs a task detached on a worker thread; nobody waits for it. False when the runtime is shut
  // down.
  bool spawn(std::function<void()> task);

  // Runs blocking work on the blocking pool, which starts more threads while all of its threads are
  // busy, so several long waits run at once without holding workers, the page-call thread or the
  // event loop. `done` gets the result on the blocking thread; when the work can no longer run, it
  // gets the runtime's error instead: kBlockingPoolClosed when the pool is shut down,
  // kNoBlockingThread when the pool has no thread and none can be started.
  template <class F, class Done>
  void spawn_blocking(F work, Done done) {
    using R = std::invoke_result_t<F&>;
    struct Job {
      F work;
      Done done;
    };
    auto job = std::make_shared<Job>(Job{std::move(work), std::move(done)});
    auto run = [job] {
      if constexpr (std::is_void_v<R>) {
        job->work();
        job->done(std::expected<void, std::string>());
      } else {
        job->done(std::expected<R, std::string>(job->work()));
      }
    };
    auto fail = [job](const char* reason) { job->done(std::unexpected(std::string(reason))); };
    enqueue_blocking(std::move(run), std::move(fail));
  }

  // The same, with a future for the result (for callers that may wait).
  template <class F, class R = std::invoke_result_t<F&>>
  std::future<std::expected<R, std::string>> spawn_blocking(F work) {
    auto promise = std::make_shared<std::promise<std::expected<R, std::string>>>();
    auto future = promise->get_future();
    spawn_blocking(std::move(work), [promise](std::expected<R, std::string> result) {
      promise->set_value(std::move(result));
    });
    return future;
  }

  // Stops the runtime: new tasks are refused, blocking work that has not started gets
  // kBlockingPoolClosed, work that runs is let finish. Waits for the worker threads.
  void shutdown();

  static constexpr const char* kBlockingPoolClosed =
      "the blocking task could not run: runtime shut down";
  static constexpr const char* kNoBlockingThread =
      "the blocking task could not run: no thread could be started";

 private:
  void enqueue_blocking(std::function<void()> run, std::function<void(const char*)> fail);

 public:
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace framework
