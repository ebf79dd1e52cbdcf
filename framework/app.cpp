/*
 * Forwards application calls from a small copyable handle to the shared core behind it. Window,
 * monitor, pointer and exit requests go on to the core's backend, while events, listeners, managed
 * state and resources are handled by the core itself. Copies of a handle share one core, so a
 * change made through one shows through the others.
 */
#include "framework/app.h"

#include "framework/app_core.h"

namespace framework {

App::App(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

std::expected<Window, std::string> App::create_window(WindowOptions options) const {
  auto created = core_->backend().create_window(std::move(options));
  if (!created) {
    return std::unexpected(std::move(created.error()));
  }
  return Window(std::move(*created));
}

std::optional<Window> App::window(std::string_view label) const {
  // A null pointer from the backend becomes nullopt here, so no Window is built around null.
  if (auto found = core_->backend().find_window(label)) {
    return Window(std::move(found));
  }
  return std::nullopt;
}

std::vector<Window> App::windows() const {
  std::vector<Window> all;
  for (auto& backend : core_->backend().windows()) {
    all.emplace_back(std::move(backend));
  }
  return all;
}

void App::emit(std::string_view event, const Json& payload) const {
  core_->emit(std::nullopt, event, payload);
}

void App::emit_to(std::string_view label, std::string_view event, const Json& payload) const {
  core_->emit(label, event, payload);
}

ListenerId App::listen(std::string event, std::function<void(const Json&)> listener) const {
  return core_->listen(std::move(event), std::move(listener));
}

void App::unlisten(ListenerId id) const {
  core_->unlisten(id);
}

void App::exit(int code) const {
  core_->backend().exit(code);
}

std::vector<Monitor> App::monitors() const {
  return core_->backend().monitors();
}

std::optional<Monitor> App::primary_monitor() const {
  return core_->backend().primary_monitor();
}

std::expected<PixelPoint, std::string> App::cursor_position() const {
  return core_->backend().cursor_position();
}

const Context* App::context() const {
  return core_->context();
}

ResourceTable& App::resources() const {
  return core_->resources();
}

// The pointer comes from make_shared<T>, so its control block still destroys a T although the
// static type is void.
bool App::manage_any(std::type_index type, std::shared_ptr<void> value) const {
  return core_->manage(type, std::move(value));
}

void* App::state_any(std::type_index type) const {
  return core_->state(type);
}

}  // namespace framework
