// The running application: its windows, its managed state, its events.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "framework/json.h"
#include "framework/resources.h"
#include "framework/window.h"

namespace framework {

struct Context;

namespace detail {
class AppCore;
}

using ListenerId = std::uint64_t;

// A cheap, copyable handle of the application; usable from any thread.
class App {
 public:
  explicit App(std::shared_ptr<detail::AppCore> core);

  // Creates a window with its webview. Fails when the label is in use
  // ("a window with the label `main` already exists") or the backend cannot create it.
  std::expected<Window, std::string> create_window(WindowOptions options) const;
  std::optional<Window> window(std::string_view label) const;
  std::vector<Window> windows() const;

  // Application-wide state, one value per type. A second registration of a type keeps the first
  // value and drops the new one (the result is then false).
  template <class T>
  bool manage(T value) const {
    return manage_any(typeid(T), std::make_shared<T>(std::move(value)));
  }
  // The registered value of this type, nullptr when none was registered. Lives as long as the app.
  template <class T>
  T* state() const {
    return static_cast<T*>(state_any(typeid(T)));
  }

  // Sends an event to every target: the native listeners and every page that listens for it.
  void emit(std::string_view event, const Json& payload) const;
  // Sends an event to the pages of one window (and the native listeners).
  void emit_to(std::string_view label, std::string_view event, const Json& payload) const;
  // Native listener; runs on the emitting thread.
  ListenerId listen(std::string event, std::function<void(const Json&)> listener) const;
  void unlisten(ListenerId id) const;

  // Ends the application, and with it the process, with this exit code. Callable from any thread.
  void exit(int code) const;

  // The display's monitors, the primary one (none when the display names none), the pointer.
  std::vector<Monitor> monitors() const;
  std::optional<Monitor> primary_monitor() const;
  std::expected<PixelPoint, std::string> cursor_position() const;

  // The application context; nullptr for a headless app made without one.
  const Context* context() const;

  // The resources that pages made (images, menus, tray icons), by id.
  ResourceTable& resources() const;

  const std::shared_ptr<detail::AppCore>& core() const { return core_; }

 private:
  bool manage_any(std::type_index type, std::shared_ptr<void> value) const;
  void* state_any(std::type_index type) const;

  std::shared_ptr<detail::AppCore> core_;
};

}  // namespace framework
