// An in-memory backend for tests of command bodies: windows are plain records, page calls are made
// by the test and answered to it.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"
#include "framework/headless/headless_menus.h"
#include "framework/invoke.h"
#include "framework/window.h"

namespace framework::headless {

// What a test sees of a window.
struct WindowRecord {
  std::string label{};
  std::string url{};
  std::string title{};
  std::string init_script{};
  Size inner_size{};
  std::optional<Size> min_inner_size{};
  bool visible = false;
  bool focused = false;
  bool maximized = false;
  bool fullscreen = false;
  bool decorated = true;
  bool drag_drop_enabled = true;
  bool closed = false;
  int show_count = 0;
  int focus_count = 0;
  int center_count = 0;
  int cleared_data_count = 0;
  int with_webview_count = 0;
  std::vector<std::string> navigations;  // every navigate(), in order
  std::vector<std::string> scripts;      // every evaluate_script() and relay script, in order
  std::vector<std::string> operations;   // every operation by name, in order ("show", "focus", …)

  // Read-outs that tests may change (change_record); sizes are inner_size times the scale factor,
  // the outer size adds the frame, the monitor is the first that holds the inner position.
  PixelPoint position{};
  PixelSize frame{};          // what the frame adds to the inner size
  PixelPoint frame_offset{};  // where the frame starts, from the inner position
  double scale_factor = 1;
  bool dark = false;
  bool minimized = false;
  bool resizable = true;
  bool closable = true;
  bool enabled = true;
  bool always_on_top = false;
  bool developer_extras = false;
  bool devtools_open = false;
  PixelPoint webview_position{};
  bool builtin_error_page = true;
  int navigation_handler_count = 0;
  std::vector<std::string> shown_html;  // every show_html(), in order
  std::chrono::milliseconds first_byte_time_limit{0};
};

struct Options {
  // Optional; App::context() returns it.
  std::shared_ptr<const Context> context{};
  // The permission test; without one every call is admitted. context_permits(context) gives the
  // test of a context's permission tables.
  std::function<bool(std::string_view command, std::string_view label, std::string_view page_url)>
      permits{};
  CommandHandler handler{};
};

class App {
 public:
  explicit App(Options options = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  framework::App handle() const;

  // A page call from the top frame of window `label`, whose page is at `page_url` (the window's
  // current address when empty). Runs on the calling thread as the page-call thread would, and
  // waits for the answer; an answer that does not come within `timeout` gives an error.
  std::expected<Json, std::string> invoke(
      std::string_view label, std::string_view page_url, std::string_view command,
      Payload payload = Json::object(),
      std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The same call, without waiting: it has been delivered (and admitted or refused) when this
  // returns; the answer comes to the future.
  std::future<std::expected<Json, std::string>> start_invoke(std::string_view label,
                                                             std::string_view page_url,
                                                             std::string_view command,
                                                             Payload payload = Json::object());

  // The record of a window, closed ones included; nullopt for a label never used.
  std::optional<WindowRecord> record(std::string_view label) const;
  // From now on the named operation ("show", "focus", "set_inner_size", "center", "set_fullscreen",
  // "maximize", "unmaximize", "set_decorations", "set_title", "close", "url", "navigate",
  // "clear_browsing_data", "create_window", "set_builtin_error_page", "show_html") of the window
  // fails with `error`; an empty error heals it.
  void fail_operation(std::string_view label, std::string operation, std::string error);
  // From now on creating a window takes this long, before the label is looked at.
  void set_creation_time(std::chrono::milliseconds time);
  // Delivers an event to the window's event callables, on the calling thread.
  void send_event(std::string_view label, const WindowEvent& event);
  // Delivers a completed top-level navigation to the window's navigation handlers, on the calling
  // thread.
  void complete_navigation(std::string_view label, const NavigationCompleted& outcome);
  // The code given to App::exit, if it was called.
  std::optional<int> exit_code() const;
  // What the app's menus and tray icons show.
  Menus& menus() const;

  // Read-outs of the display: its monitors (the first is the primary one unless told otherwise)
  // and the pointer; and changes to a window's record.
  void set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> primary = 0);
  void set_cursor(std::optional<PixelPoint> position);
  void change_record(std::string_view label, const std::function<void(WindowRecord&)>& change);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<detail::AppCore> core_;
};

}  // namespace framework::headless
