/*
 * Carries a page call from permission test to answer, delivers events to native and page
 * listeners, and queues slow work per window. A call first records which document holds its
 * window, then passes the test, the window lookup, the built-in commands and finally the
 * application's handler. Page listeners belong to that recorded document, so a change of document
 * drops them. State, listeners and work lanes each have their own mutex, and none is held while
 * listeners, queued work or backend calls run. The backend must be set before calls are
 * dispatched, and the core must be owned by a shared_ptr.
 */
#include "framework/app_core.h"

#include <algorithm>
#include <vector>

#include "framework/args.h"
#include "framework/commands/builtin_commands.h"
#include "framework/runtime.h"

namespace framework::detail {
namespace {

// The most handlers one document listens with: what its listeners take in the shell is bounded.
constexpr std::size_t kMaxPageListeners = 10000;

// How many earlier documents of a window are known as gone.
constexpr std::size_t kRememberedDocuments = 8;

// The replace handler turns invalid UTF-8 into U+FFFD; the default handler would throw in the
// middle of an emit.
std::string dump_for_script(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string not_found_error(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

std::string not_allowed_error(std::string_view command) {
  return "permission denied: " + std::string(command) + " is not allowed for this window or origin";
}

AppCore::AppCore(std::shared_ptr<const Context> context, PermissionCheck permits,
                 CommandHandler handler)
    : context_(std::move(context)), permits_(std::move(permits)), handler_(std::move(handler)) {}

std::optional<std::string> AppCore::refusal(std::string_view command, std::string_view label,
                                            std::string_view page_url) const {
  // An empty permission check admits every command. The unknown verdict falls out of the switch to
  // the same text that an unserved command gets, so a page cannot tell the two apart.
  switch (permits_ ? permits_(command, label, page_url) : Verdict::admitted) {
    case Verdict::admitted:
      return std::nullopt;
    case Verdict::refused:
      return not_allowed_error(command);
    case Verdict::unknown:
      break;
  }
  return not_found_error(command);
}

void AppCore::dispatch(PageCall call) {
  // This precedes the permission test, so even a refused call makes its document the window's
  // current one.
  note_document(call.label, call.document);
  if (auto refused =
          call.admitted ? std::nullopt : refusal(call.command, call.label, call.page_url)) {
    call.reply.reject(std::move(*refused));
    return;
  }
  auto window = backend_->find_window(call.label);
  if (!window) {
    call.reply.reject(window_closed_error(call.label));
    return;
  }
  // The reply is copied, here and into the invoke, because the handler consumes the invoke and
  // this function may still have to reject afterwards.
  Reply reply = call.reply;
  Invoke invoke{std::move(call.command),
                std::move(call.payload),
                Window(std::move(window)),
                app(),
                call.reply,
                std::move(call.document)};
  if (dispatch_builtin(invoke)) {
    return;
  }
  std::string command = invoke.command;
  bool handled = handler_ && handler_(std::move(invoke));
  // A handler that returns true may answer later. One that returns false without having answered
  // gets the not-found rejection; an answer already given is left alone.
  if (!handled && !reply.answered()) {
    reply.reject(not_found_error(command));
  }
}

// Moves from the call only when the command has a `take` function, which then owns the call and
// its reply. With `run`, the result is answered at once. On false the call is untouched, so
// dispatch can still hand it to the application's handler.
bool AppCore::dispatch_builtin(Invoke& call) {
  const BuiltinCommand* command = find_builtin_command(call.command);
  if (!command) {
    return false;
  }
  if (command->take) {
    command->take(std::move(call));
  } else {
    call.reply.answer(command->run(call));
  }
  return true;
}

bool AppCore::run_slow(const std::string& label, std::size_t weight, std::function<void()> work,
                       std::function<void(std::string)> cannot_run) {
  {
    std::lock_guard lock(lane_mutex_);
    auto [lane, made] = lanes_.try_emplace(label);
    // Subtracting from the limit avoids overflow in a sum with a huge weight, and the held weight
    // never exceeds the limit, so the difference cannot wrap. With 60 MiB waiting, a piece of 4
    // MiB fits and one of 5 MiB does not.
    if (weight > kMaxWaitingWeight - lane->second.weight) {
      return false;
    }
    lane->second.waiting.push_back({weight, std::move(work), std::move(cannot_run)});
    lane->second.weight += weight;
    if (!made) {
      return true;  // the lane's thread gets to it
    }
  }
  // The completion callback holds only a weak pointer and does nothing once the core is gone,
  // whereas the work itself keeps the core alive while the lane runs.
  std::weak_ptr<AppCore> weak = weak_from_this();
  Runtime::shared().spawn_blocking([self = shared_from_this(), label] { self->run_lane(label); },
                                   [weak, label](std::expected<void, std::string> ran) {
                                     auto self = weak.lock();
                                     if (ran || !self) {
                                       return;
                                     }
                                     // The pieces are swapped out under the lock but told of the
                                     // error after it is released, so a callback may call run_slow
                                     // again. Erasing the lane lets that call start a new one.
                                     std::deque<SlowWork> abandoned;
                                     {
                                       std::lock_guard lock(self->lane_mutex_);
                                       if (auto lane = self->lanes_.find(label);
                                           lane != self->lanes_.end()) {
                                         abandoned.swap(lane->second.waiting);
                                         self->lanes_.erase(lane);
                                       }
                                     }
                                     for (auto& piece : abandoned) {
                                       piece.cannot_run(ran.error());
                                     }
                                   });
  return true;
}

void AppCore::run_lane(const std::string& label) {
  for (;;) {
    SlowWork piece;
    {
      std::lock_guard lock(lane_mutex_);
      auto lane = lanes_.find(label);
      // The empty test and the erase share one lock with the push in run_slow. A new piece
      // therefore either lands in the lane before this test and is run here, or finds no lane and
      // starts another thread.
      if (lane->second.waiting.empty()) {
        lanes_.erase(lane);
        return;
      }
      piece = std::move(lane->second.waiting.front());
      lane->second.waiting.pop_front();
      // Weight is given back when a piece leaves the queue, so the running piece does not count
      // towards the limit.
      lane->second.weight -= piece.weight;
    }
    piece.work();
  }
}

Status AppCore::add_page_listener(std::string_view label, std::string_view document,
                                  const std::string& event, std::uint64_t handler) {
  std::lock_guard lock(listener_mutex_);
  // A late call of a document that is gone registers nothing.
  if (auto& page = page_listeners_[std::string(label)]; page.document == document) {
    auto ids = page.events.find(event);
    // A repeated registration succeeds before the limit is tested, so it works even for a full
    // page and is not counted twice.
    if (ids != page.events.end() && ids->second.contains(handler)) {
      return {};
    }
    if (page.handlers >= kMaxPageListeners) {
      return std::unexpected("a page listens with at most " + std::to_string(kMaxPageListeners) +
                             " handlers");
    }
    page.events[event].insert(handler);
    ++page.handlers;
  }
  return {};
}

void AppCore::remove_page_listener(std::string_view label, std::string_view document,
                                   const std::string& event, std::uint64_t handler) {
  std::lock_guard lock(listener_mutex_);
  if (auto page = page_listeners_.find(label);
      page != page_listeners_.end() && page->second.document == document) {
    if (auto ids = page->second.events.find(event); ids != page->second.events.end()) {
      // The erase returns 0 or 1, which keeps the count equal to the ids stored even when the
      // handler was never registered.
      page->second.handlers -= ids->second.erase(handler);
      if (ids->second.empty()) {
        page->second.events.erase(ids);
      }
    }
  }
}

bool AppCore::manage(std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard lock(state_mutex_);
  // For a type already present, try_emplace keeps the stored value and reports false.
  return states_.try_emplace(type, std::move(value)).second;
}

void* AppCore::state(std::type_index type) const {
  std::lock_guard lock(state_mutex_);
  auto found = states_.find(type);
  return found == states_.end() ? nullptr : found->second.get();
}

void AppCore::emit(std::optional<std::string_view> only_label, std::string_view event,
                   const Json& payload) {
  struct Target {
    std::string label;
    std::string document;
  };
  // Callables and targets are copied out under the lock and used after it is released, because a
  // listener may itself call listen, unlisten or emit and the mutex is not recursive. A listener
  // removed after the copy can still run once for this event.
  std::vector<std::shared_ptr<std::function<void(const Json&)>>> natives;
  std::vector<Target> targets;
  {
    std::lock_guard lock(listener_mutex_);
    for (auto& [id, listener] : native_listeners_) {
      if (listener.event == event) {
        natives.push_back(listener.callable);
      }
    }
    for (auto& [label, page] : page_listeners_) {
      // The label narrows down the pages only; native listeners were collected above whatever the
      // label.
      if (only_label && *only_label != label) {
        continue;
      }
      if (auto ids = page.events.find(event); ids != page.events.end() && !ids->second.empty()) {
        targets.push_back({label, page.document});
      }
    }
  }
  for (auto& native : natives) {
    (*native)(payload);
  }
  if (targets.empty()) {
    return;
  }
  // The relay hands the event to its page only while the window still shows the document that
  // listens; it answers false otherwise, and that document's listeners go.
  const std::string arguments =
      dump_for_script(Json(std::string(event))) + "," + dump_for_script(payload) + ");";
  std::weak_ptr<AppCore> weak = weak_from_this();
  for (auto& target : targets) {
    auto window = backend_->find_window(target.label);
    if (!window) {
      continue;
    }
    // For document "d1", event "saved" and payload {"n":1} the script is
    // __shellDeliverEvent("d1","saved",{"n":1}); where the part from the event on is built once
    // for all targets.
    std::string script =
        "__shellDeliverEvent(" + dump_for_script(Json(target.document)) + "," + arguments;
    (void)window->run_relay_script(std::move(script), [weak, label = target.label,
                                                       document = target.document](bool delivered) {
      if (auto core = weak.lock(); core && !delivered) {
        core->forget_document(label, document);
      }
    });
  }
}

ListenerId AppCore::listen(std::string event, std::function<void(const Json&)> listener) {
  std::lock_guard lock(listener_mutex_);
  ListenerId id = next_listener_++;
  native_listeners_.emplace(
      id, NativeListener{std::move(event),
                         std::make_shared<std::function<void(const Json&)>>(std::move(listener))});
  return id;
}

void AppCore::unlisten(ListenerId id) {
  std::lock_guard lock(listener_mutex_);
  native_listeners_.erase(id);
}

// Drops the whole entry, including the current document and the list of earlier ones.
void AppCore::forget_page_listeners(std::string_view label) {
  std::lock_guard lock(listener_mutex_);
  if (auto found = page_listeners_.find(label); found != page_listeners_.end()) {
    page_listeners_.erase(found);
  }
}

void AppCore::note_document(std::string_view label, std::string_view document) {
  std::lock_guard lock(listener_mutex_);
  auto found = page_listeners_.find(label);
  if (found == page_listeners_.end()) {
    found = page_listeners_.emplace(std::string(label), PageListeners{}).first;
  }
  PageListeners& page = found->second;
  if (page.document == document ||
      std::find(page.gone.begin(), page.gone.end(), document) != page.gone.end()) {
    return;
  }
  // The name is empty in a new entry or after forget_document, and then there is no earlier
  // document to remember.
  if (!page.document.empty()) {
    page.gone.push_back(std::move(page.document));
    // The oldest name goes first: when a tenth document arrives, the ninth is added and the first
    // drops out.
    if (page.gone.size() > kRememberedDocuments) {
      page.gone.pop_front();
    }
  }
  page.document = std::string(document);
  page.events.clear();
  page.handlers = 0;
}

void AppCore::forget_document(std::string_view label, std::string_view document) {
  std::lock_guard lock(listener_mutex_);
  auto found = page_listeners_.find(label);
  // The delivery result can arrive after a newer document took the window, and that document's
  // listeners must stay.
  if (found == page_listeners_.end() || found->second.document != document) {
    return;
  }
  PageListeners& page = found->second;
  page.events.clear();
  page.handlers = 0;
  // Remembering the name makes note_document ignore late calls of this document, which would
  // otherwise make it current again.
  page.gone.push_back(std::move(page.document));
  page.document.clear();
  if (page.gone.size() > kRememberedDocuments) {
    page.gone.pop_front();
  }
}

}  // namespace framework::detail
