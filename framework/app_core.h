// The backend-neutral part of a running application: managed state, listeners, and the flow of one
// page call (permission test, the framework's own commands, the command handler).
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "framework/app.h"
#include "framework/backend.h"
#include "framework/invoke.h"

namespace framework::detail {

// The permission test before every page command. A command that no table names is refused as
// unknown: the page gets the same text as for a command nobody serves.
enum class Verdict { admitted, refused, unknown };
using PermissionCheck = std::function<Verdict(std::string_view command, std::string_view label,
                                              std::string_view page_url)>;

// The test of the context's permission tables.
PermissionCheck context_permissions(std::shared_ptr<const Context> context);

// One call as a backend received it from a page.
struct PageCall {
  std::string command;
  Payload payload;
  std::string label;     // of the calling webview and its window
  std::string page_url;  // the calling webview's top-level address at the time of the call
  Reply reply;
  std::string document{};  // the calling document's identity, from the relay
  bool admitted = false;   // the backend has made the permission test already
};

std::string not_found_error(std::string_view command);
std::string not_allowed_error(std::string_view command);

class AppCore : public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(std::shared_ptr<const Context> context, PermissionCheck permits, CommandHandler handler);

  void set_backend(std::unique_ptr<AppBackend> backend) { backend_ = std::move(backend); }
  AppBackend& backend() const { return *backend_; }
  const Context* context() const { return context_.get(); }
  App app() { return App(shared_from_this()); }

  // The text that refuses this call before anything is read of its arguments, or nullopt when
  // it is admitted.
  std::optional<std::string> refusal(std::string_view command, std::string_view label,
                                     std::string_view page_url) const;

  // Answers the call, now or later (asynchronous commands); runs on the thread that delivers calls.
  void dispatch(PageCall call);

  bool manage(std::type_index type, std::shared_ptr<void> value);
  void* state(std::type_index type) const;

  void emit(std::optional<std::string_view> only_label, std::string_view event,
            const Json& payload);
  ListenerId listen(std::string event, std::function<void(const Json&)> listener);
  void unlisten(ListenerId id);

  // The page of this window is gone (navigation, close): its event listeners go with it.
  void forget_page_listeners(std::string_view label);
  // A call came from this document of the window. A document not seen before is the window's
  // document from now on: the listeners of the one before go.
  void note_document(std::string_view label, std::string_view document);
  // This document no longer holds the window (its relay refused an event): its listeners go.
  void forget_document(std::string_view label, std::string_view document);

  // A page listener of this window's document; a document that no longer holds the window
  // registers nothing.
  // Fails when the document listens with the most handlers it may already.
  Status add_page_listener(std::string_view label, std::string_view document,
                           const std::string& event, std::uint64_t handler);
  void remove_page_listener(std::string_view label, std::string_view document,
                            const std::string& event, std::uint64_t handler);

  ResourceTable& resources() { return resources_; }

  // Slow work of a built-in command for window `label` (decoding an image, reading a file), off
  // the thread that delivers page calls: on the blocking pool, one piece after another for each
  // window, in the order given. `weight` is what the piece holds while it waits (its input); a
  // window's waiting pieces hold at most kMaxWaitingWeight together, and a piece beyond that is
  // not taken (false). `cannot_run` gets the pool's error instead when the work can no longer run.
  static constexpr std::size_t kMaxWaitingWeight = std::size_t{64} << 20;
  bool run_slow(const std::string& label, std::size_t weight, std::function<void()> work,
                std::function<void(std::string)> cannot_run);

 private:
  bool dispatch_builtin(Invoke& call);
  void run_lane(const std::string& label);

  std::shared_ptr<const Context> context_;
  PermissionCheck permits_;
  CommandHandler handler_;
  std::unique_ptr<AppBackend> backend_;
  ResourceTable resources_;

  mutable std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;

  std::mutex listener_mutex_;
  ListenerId next_listener_ = 1;
  struct NativeListener {
    std::string event;
    std::shared_ptr<std::function<void(const Json&)>> callable;
  };
  std::map<ListenerId, NativeListener> native_listeners_;
  // The listeners of the page in one window: only its current document has any.
  struct PageListeners {
    std::string document;
    std::deque<std::string> gone;  // the last documents before it, whose late calls are ignored
    std::map<std::string, std::set<std::uint64_t>, std::less<>> events;  // event -> handler ids
    std::size_t handlers = 0;                                            // in all of `events`
  };
  std::map<std::string, PageListeners, std::less<>> page_listeners_;  // by window label

  struct SlowWork {
    std::size_t weight;
    std::function<void()> work;
    std::function<void(std::string)> cannot_run;
  };
  struct Lane {
    std::deque<SlowWork> waiting;
    std::size_t weight = 0;  // of the waiting pieces
  };
  std::mutex lane_mutex_;
  std::map<std::string, Lane, std::less<>> lanes_;  // by window label; one while it has work
};

}  // namespace framework::detail
