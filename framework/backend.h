// What a backend (GTK, headless) provides behind the public handles. Not for application code.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/window.h"

namespace framework {

class MenuBackend;

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  virtual const std::string& label() const = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status focus() = 0;
  virtual Status set_inner_size(Size size) = 0;
  virtual Status center() = 0;
  virtual Status set_fullscreen(bool fullscreen) = 0;
  virtual Status maximize() = 0;
  virtual Status unmaximize() = 0;
  virtual Status set_decorations(bool decorated) = 0;
  virtual Status set_title(std::string title) = 0;
  virtual Status close() = 0;
  virtual std::expected<std::string, std::string> url() = 0;
  virtual Status navigate(std::string url) = 0;
  virtual Status clear_browsing_data() = 0;
  virtual Status evaluate_script(std::string script) = 0;
  // Runs a script of the framework in the top frame's relay world, out of the page's reach;
  // `answered` learns, on the main thread, whether it evaluated to true.
  virtual Status run_relay_script(std::string script, std::function<void(bool)> answered) = 0;
  virtual Status with_webview(std::function<void(NativeWebview)> callable) = 0;
  virtual Status on_event(std::function<void(const WindowEvent&)> callable) = 0;

  // Read-outs.
  virtual std::expected<WindowState, std::string> state() = 0;
  virtual std::expected<WebviewBounds, std::string> webview_bounds() = 0;
  virtual Status toggle_devtools() = 0;
  // Failed navigations and pages of the application's own in their place.
  virtual Status set_builtin_error_page(bool enabled) = 0;
  virtual Status on_navigation_completed(NavigationHandler handler) = 0;
  virtual Status show_html(std::string html) = 0;
  virtual Status set_first_byte_time_limit(std::chrono::milliseconds limit) = 0;
};

class AppBackend {
 public:
  virtual ~AppBackend() = default;

  // Creates a window unless its label is in use (label_in_use_error).
  virtual std::expected<std::shared_ptr<WindowBackend>, std::string> create_window(
      WindowOptions options) = 0;
  virtual std::shared_ptr<WindowBackend> find_window(std::string_view label) = 0;
  virtual std::vector<std::shared_ptr<WindowBackend>> windows() = 0;
  virtual void exit(int code) = 0;

  // Read-outs of the display.
  virtual std::vector<Monitor> monitors() = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual std::expected<PixelPoint, std::string> cursor_position() = 0;
  // Menu bars, context menus and tray icons; nullptr for a backend without them.
  virtual MenuBackend* menus() { return nullptr; }
};

std::string label_in_use_error(std::string_view label);
std::string window_closed_error(std::string_view label);
std::string devtools_off_error();

}  // namespace framework
