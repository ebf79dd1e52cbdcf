#include "framework/gtk/main_thread.h"

#include <glib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace framework::gtk {
namespace {

std::thread::id main_thread_id;
std::atomic<bool> running{false};

// Work posted from other threads, in order; the hand-over goes through this lock (and not only
// GLib's), so that the thread sanitizer sees it.
std::mutex posted_mutex;
std::deque<std::function<void()>> posted;

// One call per posted work: runs the oldest.
gboolean run_posted(gpointer) {
  std::function<void()> work;
  {
    std::lock_guard lock(posted_mutex);
    if (posted.empty()) {
      return G_SOURCE_REMOVE;
    }
    work = std::move(posted.front());
    posted.pop_front();
  }
  work();
  return G_SOURCE_REMOVE;
}

}  // namespace

void mark_main_thread() {
  main_thread_id = std::this_thread::get_id();
}
bool on_main_thread() {
  return std::this_thread::get_id() == main_thread_id;
}
void set_loop_running(bool value) {
  running = value;
}
bool loop_running() {
  return running;
}

void post_to_main(std::function<void()> work) {
  if (on_main_thread()) {
    work();
    return;
  }
  {
    std::lock_guard lock(posted_mutex);
    posted.push_back(std::move(work));
  }
  g_main_context_invoke(nullptr, run_posted, nullptr);
}

Status run_on_main(std::function<Status()> work) {
  if (on_main_thread()) {
    return work();
  }
  if (!running) {
    return std::unexpected(std::string(kLoopEndedError));
  }
  auto outcome = std::make_shared<std::promise<Status>>();
  auto future = outcome->get_future();
  post_to_main([outcome, work = std::move(work)] { outcome->set_value(work()); });
  // The loop may end before it gets to the work; look again now and then.
  while (future.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
    if (!running) {
      return std::unexpected(std::string(kLoopEndedError));
    }
  }
  return future.get();
}

}  // namespace framework::gtk
