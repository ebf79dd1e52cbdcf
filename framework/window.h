// A window of the application and the one webview it holds; both share the window's label.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/web_error_status.h"

namespace framework {

// Success, or the display text of what failed.
using Status = std::expected<void, std::string>;

// Logical (device-independent) pixels; fractions are kept.
struct Size {
  double width = 0;
  double height = 0;
};

// The scheme and host under which the framework serves the application's embedded assets.
inline constexpr std::string_view kLocalOrigin = "app://localhost";

// The address of an embedded asset on the local origin: app_url("index.html") is
// "app://localhost/index.html".
std::string app_url(std::string_view asset_path);

struct WindowOptions {
  std::string label{};
  // The page to load: an external address ("https://…") or an address on the local origin
  // (app_url).
  std::string url{};
  std::string title{};
  Size inner_size{800, 600};
  std::optional<Size> min_inner_size{};
  bool maximized = false;
  bool visible = true;
  bool focused = true;
  bool drag_drop_enabled = true;
  // Runs in the top frame of every page at document start, after the framework's page API script.
  std::string init_script{};
};

struct WindowEvent {
  enum class Kind {
    focused,  // focused tells gained (true) or lost (false)
    moved,    // position
    resized,  // size
    close_requested,
    destroyed,
    scale_factor_changed,  // scale_factor
    theme_changed,         // dark
  };
  Kind kind = Kind::focused;
  bool focused = false;
  int x = 0;
  int y = 0;
  Size size{};
  double scale_factor = 1;
  bool dark = false;
};

// Read-outs of windows, webviews and monitors, in physical pixels of the screen (a window's
// logical size times its scale factor); positions are on the whole screen, from its top left.
struct PixelPoint {
  int x = 0;
  int y = 0;
};
struct PixelSize {
  int width = 0;
  int height = 0;
};

struct Monitor {
  std::string name{};  // the output's name as the display server knows it
  PixelPoint position{};
  PixelSize size{};
  // What windows may cover: the monitor less panels and docks.
  PixelPoint work_position{};
  PixelSize work_size{};
  double scale_factor = 1;
};

struct WindowState {
  std::string title{};
  bool dark = false;  // the theme
  // The client area, and the window with its frame.
  PixelSize inner_size{};
  PixelSize outer_size{};
  PixelPoint inner_position{};
  PixelPoint outer_position{};
  double scale_factor = 1;
  std::optional<Monitor> monitor{};  // the one that holds most of the window
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = false;
  bool enabled = true;
  bool always_on_top = false;
  // The platform's identifiers: on X11 the window's XID and the display's name (":0").
  std::uint64_t native_window = 0;
  std::string native_display{};
};

// Where the webview sits inside its window (from the window's top left), and its size.
struct WebviewBounds {
  PixelPoint position{};
  PixelSize size{};
};

// The backend's own objects of a window and its webview: under GTK a GtkWindow* and a
// WebKitWebView*.
struct NativeWebview {
  void* window = nullptr;
  void* webview = nullptr;
};

class WindowBackend;
class Window;

// Runs for every completed top-level navigation of a window's webview, on the main thread, with the
// window and the outcome.
using NavigationHandler = std::function<void(const Window& sender, const NavigationCompleted&)>;

// A cheap, copyable handle of a window. Every operation may be called from any thread: it is
// carried out on the main thread (at once when called there) and its outcome is waited for.
// Operations on a window that has been closed fail.
class Window {
 public:
  explicit Window(std::shared_ptr<WindowBackend> backend);

  const std::string& label() const;

  Status show() const;
  Status hide() const;
  Status focus() const;
  Status set_inner_size(Size size) const;
  Status center() const;
  Status set_fullscreen(bool fullscreen) const;
  Status maximize() const;
  Status unmaximize() const;
  Status set_decorations(bool decorated) const;
  Status set_title(std::string title) const;
  Status close() const;

  // The current top-level address of the webview.
  std::expected<std::string, std::string> url() const;
  Status navigate(std::string url) const;
  // Clears everything the webview's data manager keeps (cookies, storage, caches) for all sites.
  Status clear_browsing_data() const;
  // Runs a script in the top frame of the current page; its outcome is not waited for.
  Status evaluate_script(std::string script) const;

  // Runs the callable once on the main thread with the native objects (at once when called there,
  // else handed over and waited for). The headless backend has no native objects: it only counts
  // the request and does not run the callable.
  Status with_webview(std::function<void(NativeWebview)> callable) const;
  // Registers a callable for every event of this window; it runs on the main thread.
  Status on_event(std::function<void(const WindowEvent&)> callable) const;

  // Read-outs.
  std::expected<WindowState, std::string> state() const;
  std::expected<WebviewBounds, std::string> webview_bounds() const;
  // Opens or closes the webview's developer tools; fails while its developer extras are off.
  Status toggle_devtools() const;
  // Failed navigations and pages of the application's own in their place.
  // Whether the engine shows its own page for a failed top-level navigation (it does by default).
  Status set_builtin_error_page(bool enabled) const;
  // Registers a handler of every completed top-level navigation; it is kept for the life of the
  // webview.
  Status on_navigation_completed(NavigationHandler handler) const;
  // Shows the HTML document in place of the current page; the document's address is the one of
  // the navigation that it replaces.
  Status show_html(std::string html) const;
  // Gives each top-level load (and each of its redirects) this long for the first byte of its
  // response; a load that commits or gets a response has answered. One that does not is stopped
  // and completes as failed with WebErrorStatus::timeout. Zero (the default): no limit.
  Status set_first_byte_time_limit(std::chrono::milliseconds limit) const;

  bool operator==(const Window& other) const { return backend_ == other.backend_; }

 private:
  std::shared_ptr<WindowBackend> backend_;
};

}  // namespace framework
