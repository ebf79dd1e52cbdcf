#include "framework/app_core.h"

#include <vector>

#include "framework/args.h"
#include "framework/commands/builtin_commands.h"

namespace framework::detail {
namespace {

// Event names reach page scripts; keep them to a plain alphabet.
bool is_event_name(std::string_view name) {
  if (name.empty()) {
    return false;
  }
  for (char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '/' || c == ':' || c == '.';
    if (!plain) {
      return false;
    }
  }
  return true;
}

std::string dump_for_script(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json payload_member(const Invoke& call) {
  if (const Json* object = std::get_if<Json>(&call.payload); object && object->is_object()) {
    if (auto found = object->find("payload"); found != object->end()) {
      return *found;
    }
  }
  return nullptr;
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

void AppCore::dispatch(PageCall call) {
  switch (permits_ ? permits_(call.command, call.label, call.page_url) : Verdict::admitted) {
    case Verdict::admitted:
      break;
    case Verdict::refused:
      call.reply.reject(not_allowed_error(call.command));
      return;
    case Verdict::unknown:
      call.reply.reject(not_found_error(call.command));
      return;
  }
  auto window = backend_->find_window(call.label);
  if (!window) {
    call.reply.reject(window_closed_error(call.label));
    return;
  }
  Reply reply = call.reply;
  Invoke invoke{std::move(call.command), std::move(call.payload), Window(std::move(window)), app(),
                call.reply};
  if (dispatch_builtin(invoke)) {
    return;
  }
  std::string command = invoke.command;
  bool handled = handler_ && handler_(std::move(invoke));
  if (!handled && !reply.answered()) {
    reply.reject(not_found_error(command));
  }
}

bool AppCore::dispatch_builtin(const Invoke& call) {
  const std::string_view name = call.command;
  if (const BuiltinCommand* command = find_builtin_command(name); command && command->run) {
    call.reply.answer(command->run(call));
    return true;
  }
  if (name != "event_listen" && name != "event_unlisten" && name != "event_emit" &&
      name != "event_emit_to") {
    return false;
  }
  auto event = args::text(call, "event");
  if (!event) {
    call.reply.reject(event.error());
    return true;
  }
  if (!is_event_name(*event)) {
    call.reply.reject("invalid event name `" + *event + "`");
    return true;
  }
  const std::string& label = call.window.label();
  if (name == "event_listen") {
    auto handler = args::u64(call, "handler");
    if (!handler) {
      call.reply.reject(handler.error());
      return true;
    }
    std::lock_guard lock(listener_mutex_);
    page_listeners_[label][*event].insert(*handler);
    call.reply.resolve(*handler);
  } else if (name == "event_unlisten") {
    auto handler = args::u64(call, "eventId");
    if (!handler) {
      call.reply.reject(handler.error());
      return true;
    }
    std::lock_guard lock(listener_mutex_);
    if (auto page = page_listeners_.find(label); page != page_listeners_.end()) {
      if (auto ids = page->second.find(*event); ids != page->second.end()) {
        ids->second.erase(*handler);
      }
    }
    call.reply.resolve(nullptr);
  } else if (name == "event_emit") {
    emit(std::nullopt, *event, payload_member(call));
    call.reply.resolve(nullptr);
  } else {
    auto target = args::text(call, "target");
    if (!target) {
      call.reply.reject(target.error());
      return true;
    }
    emit(*target, *event, payload_member(call));
    call.reply.resolve(nullptr);
  }
  return true;
}

bool AppCore::manage(std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard lock(state_mutex_);
  return states_.try_emplace(type, std::move(value)).second;
}

void* AppCore::state(std::type_index type) const {
  std::lock_guard lock(state_mutex_);
  auto found = states_.find(type);
  return found == states_.end() ? nullptr : found->second.get();
}

void AppCore::emit(std::optional<std::string_view> only_label, std::string_view event,
                   const Json& payload) {
  std::vector<std::shared_ptr<std::function<void(const Json&)>>> natives;
  std::vector<std::string> labels;
  {
    std::lock_guard lock(listener_mutex_);
    for (auto& [id, listener] : native_listeners_) {
      if (listener.event == event) {
        natives.push_back(listener.callable);
      }
    }
    for (auto& [label, events] : page_listeners_) {
      if (only_label && *only_label != label) {
        continue;
      }
      if (auto ids = events.find(std::string(event)); ids != events.end() && !ids->second.empty()) {
        labels.push_back(label);
      }
    }
  }
  for (auto& native : natives) {
    (*native)(payload);
  }
  if (labels.empty()) {
    return;
  }
  std::string script = "window.__SHELL_IPC__&&window.__SHELL_IPC__.deliver(" +
                       dump_for_script(Json(std::string(event))) + "," + dump_for_script(payload) +
                       ");";
  for (auto& label : labels) {
    if (auto window = backend_->find_window(label)) {
      (void)window->evaluate_script(script);
    }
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

void AppCore::forget_page_listeners(std::string_view label) {
  std::lock_guard lock(listener_mutex_);
  if (auto found = page_listeners_.find(label); found != page_listeners_.end()) {
    page_listeners_.erase(found);
  }
}

}  // namespace framework::detail
