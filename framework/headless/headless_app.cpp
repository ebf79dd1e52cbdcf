/*
 * Runs the application core without a display: App builds a core over a backend whose windows are
 * entries in maps, and a test drives and inspects those entries. App, HeadlessBackend and
 * HeadlessWindow hold the same Shared block, whose mutex guards the records, planned failures and
 * display values. A page call goes from start_invoke through the core's dispatch, and its answer
 * comes back through a promise. A window operation goes through HeadlessWindow::change, which
 * checks that the window is current, looks for a planned failure and only then edits the record.
 * Event and navigation callables run with the mutex released, so they can call back into the
 * window.
 */
#include "framework/headless/headless_app.h"

#include <functional>
#include <mutex>
#include <thread>

#include "framework/app_core.h"
#include "framework/backend.h"

namespace framework::headless {

// Each window object shares ownership of this block, so a handle kept after the App is gone still
// finds the mutex and its record.
struct App::Shared {
  // Not recursive: code that holds it must not call anything that locks it again, such as change,
  // deliver or monitors().
  mutable std::mutex mutex;
  // A closed window stays here with closed set, so that record() can still report it, until its
  // label is created again.
  std::map<std::string, WindowRecord, std::less<>> records;
  // Window label, then operation name, then error text. An entry may be made before the window
  // exists, which is how create_window is made to fail.
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> failures;
  std::optional<int> exit_code;
  // Weak because the core owns the backend and the backend holds this block; a shared_ptr would
  // close the cycle and none of them would be freed.
  std::weak_ptr<detail::AppCore> core;
  std::vector<Monitor> monitors;
  std::optional<std::size_t> primary = 0;
  std::optional<PixelPoint> cursor;
  // Which creation of a label the record belongs to, so that handles of a closed window never reach
  // a later window of the same label.
  std::map<std::string, std::uint64_t, std::less<>> serials;
  // Shared by all labels and only counted up, so two windows never get the same serial; state()
  // reports it as native_window.
  std::uint64_t next_serial = 1;
  std::chrono::milliseconds creation_time{0};

  // The failure set for this operation, if any (called with the mutex held).
  std::optional<std::string> failure(std::string_view label, std::string_view operation) const {
    auto window = failures.find(label);
    if (window == failures.end()) {
      return std::nullopt;
    }
    auto found = window->second.find(operation);
    if (found == window->second.end()) {
      return std::nullopt;
    }
    return found->second;
  }
};

namespace {

// A handle on one creation of a label. It keeps only the label, the serial and the registered
// callables; operations look the record up afresh, so an old handle notices that its window has
// been replaced.
class HeadlessWindow final : public WindowBackend {
 public:
  HeadlessWindow(std::shared_ptr<App::Shared> shared, std::string label, std::uint64_t serial)
      : shared_(std::move(shared)), label_(std::move(label)), serial_(serial) {}

  bool is_current() const {  // called with the mutex held
    // Say "main" is created with serial 1, closed, and created again with serial 2. The first
    // handle finds an open record under its label, but 2 is not its serial 1, so it still counts
    // as closed.
    auto serial = shared_->serials.find(label_);
    auto record = shared_->records.find(label_);
    return serial != shared_->serials.end() && serial->second == serial_ &&
           record != shared_->records.end() && !record->second.closed;
  }

  const std::string& label() const override { return label_; }

  Status show() override {
    return change("show", [](WindowRecord& r) {
      r.visible = true;
      // Tells repeated calls apart, which the flag alone cannot.
      ++r.show_count;
    });
  }
  Status hide() override {
    return change("hide", [](WindowRecord& r) { r.visible = false; });
  }
  Status focus() override {
    return change("focus", [](WindowRecord& r) {
      r.focused = true;
      ++r.focus_count;
    });
  }
  Status set_inner_size(Size size) override {
    // Stored unscaled; state() and webview_bounds() multiply by the scale factor when they are
    // read.
    return change("set_inner_size", [size](WindowRecord& r) { r.inner_size = size; });
  }
  Status center() override {
    return change("center", [](WindowRecord& r) { ++r.center_count; });
  }
  Status set_fullscreen(bool fullscreen) override {
    return change("set_fullscreen", [fullscreen](WindowRecord& r) { r.fullscreen = fullscreen; });
  }
  Status maximize() override {
    return change("maximize", [](WindowRecord& r) { r.maximized = true; });
  }
  Status unmaximize() override {
    return change("unmaximize", [](WindowRecord& r) { r.maximized = false; });
  }
  Status set_decorations(bool decorated) override {
    return change("set_decorations", [decorated](WindowRecord& r) { r.decorated = decorated; });
  }
  Status set_title(std::string title) override {
    // Capturing by reference works because change calls the lambda at most once and before it
    // returns; after a failure the title has not been moved.
    return change("set_title", [&title](WindowRecord& r) { r.title = std::move(title); });
  }
  // Goes through change twice. The first pass is empty and unrecorded and only finds out whether
  // the window is open and allowed to close, so a close that is set to fail delivers no event. The
  // second adds the one "close" entry and marks the record. The mutex is free in between, so a
  // close_requested callable can use the window; if the window has been closed by then, the second
  // pass returns the closed error and no destroyed event is sent from here.
  Status close() override {
    // As under GTK: the request first, then, once closed, the end of the window.
    if (auto open = change(
            "close", [](WindowRecord&) {}, false);
        !open) {
      return open;
    }
    deliver({.kind = WindowEvent::Kind::close_requested});
    auto closed = change("close", [](WindowRecord& r) {
      r.closed = true;
      r.visible = false;
      r.focused = false;
    });
    if (closed) {
      forget_listeners();
      WindowEvent destroyed;
      destroyed.kind = WindowEvent::Kind::destroyed;
      deliver(destroyed);
    }
    return closed;
  }
  std::expected<std::string, std::string> url() override {
    std::string current;
    // Reads go through change for its closed and failure checks; the false keeps them out of
    // operations.
    auto read = change(
        "url", [&current](WindowRecord& r) { current = r.url; }, false);
    if (!read) {
      return std::unexpected(read.error());
    }
    return current;
  }
  Status navigate(std::string url) override {
    auto navigated = change("navigate", [&url](WindowRecord& r) {
      // Copied before the next step moves the string into the list. start_invoke falls back on
      // this address when it is given none.
      r.url = url;
      r.navigations.push_back(std::move(url));
    });
    if (navigated) {
      // The page that registered the listeners has been replaced. After a failed navigation it is
      // still there and keeps them.
      forget_listeners();
    }
    return navigated;
  }
  Status clear_browsing_data() override {
    return change("clear_browsing_data", [](WindowRecord& r) { ++r.cleared_data_count; });
  }
  Status evaluate_script(std::string script) override {
    return change(
        "evaluate_script", [&script](WindowRecord& r) { r.scripts.push_back(std::move(script)); },
        false);
  }
  Status run_relay_script(std::string script, std::function<void(bool)> answered) override {
    // The relay of a headless window always holds the page that listens.
    auto recorded = evaluate_script(std::move(script));
    // The callback runs on the calling thread, before this returns and with the mutex free. On
    // failure it is not called, and the caller learns of it from the status alone.
    if (recorded && answered) {
      answered(true);
    }
    return recorded;
  }
  Status with_webview(std::function<void(NativeWebview)>) override {
    // There are no native objects to run the callable with; the request is only counted.
    return change(
        "with_webview", [](WindowRecord& r) { ++r.with_webview_count; }, false);
  }
  Status on_event(std::function<void(const WindowEvent&)> callable) override {
    auto registered = change(
        "on_event", [](WindowRecord&) {}, false);
    if (registered) {
      // change has let go of the mutex by now, and the same mutex guards the list that deliver
      // copies.
      std::lock_guard lock(shared_->mutex);
      event_callables_.push_back(
          std::make_shared<std::function<void(const WindowEvent&)>>(std::move(callable)));
    }
    return registered;
  }

  // Read-outs.
  std::expected<WindowState, std::string> state() override {
    WindowState state;
    auto read = change(
        "state",
        [this, &state](WindowRecord& r) {
          const double scale = r.scale_factor;
          state.title = r.title;
          state.dark = r.dark;
          state.scale_factor = scale;
          // Physical pixels, with the fraction cut off by the cast: a width of 801 at scale 1.5 is
          // 1201.5 and becomes 1201. The frame is added after scaling, so a test gives it in
          // physical pixels.
          state.inner_size = {static_cast<int>(r.inner_size.width * scale),
                              static_cast<int>(r.inner_size.height * scale)};
          state.outer_size = {state.inner_size.width + r.frame.width,
                              state.inner_size.height + r.frame.height};
          state.inner_position = r.position;
          // With position (100, 100) and frame_offset (-4, -30) the outer corner is at (96, 70).
          state.outer_position = {r.position.x + r.frame_offset.x, r.position.y + r.frame_offset.y};
          // The first match in list order wins. If no monitor holds the position, state.monitor
          // keeps its default.
          for (const Monitor& monitor : shared_->monitors) {
            if (holds(monitor, r.position)) {
              state.monitor = monitor;
              break;
            }
          }
          state.fullscreen = r.fullscreen;
          state.minimized = r.minimized;
          state.maximized = r.maximized;
          state.focused = r.focused;
          state.decorated = r.decorated;
          state.resizable = r.resizable;
          // The record has no flags of its own for these two: maximizable follows resizable, and
          // minimizable is fixed.
          state.maximizable = r.resizable;
          state.minimizable = true;
          state.closable = r.closable;
          state.visible = r.visible;
          state.enabled = r.enabled;
          state.always_on_top = r.always_on_top;
          state.native_window = serial_;
          state.native_display = "headless";
        },
        false);
    if (!read) {
      return std::unexpected(std::move(read.error()));
    }
    return state;
  }
  // The web view is as large as the scaled inner area, rounded down as in state(); only its
  // position has a field of its own.
  std::expected<WebviewBounds, std::string> webview_bounds() override {
    WebviewBounds bounds;
    auto read = change(
        "webview_bounds",
        [&bounds](WindowRecord& r) {
          bounds.position = r.webview_position;
          bounds.size = {static_cast<int>(r.inner_size.width * r.scale_factor),
                         static_cast<int>(r.inner_size.height * r.scale_factor)};
        },
        false);
    if (!read) {
      return std::unexpected(std::move(read.error()));
    }
    return bounds;
  }
  // Whether the tools are available is read inside the lambda, under the mutex, and carried out in
  // a flag. With developer_extras off, change succeeds and the operation is recorded, yet the
  // caller gets the devtools error. A closed window or a planned failure skips the lambda and
  // keeps its own error.
  Status toggle_devtools() override {
    bool available = false;
    auto toggled = change("toggle_devtools", [&available](WindowRecord& r) {
      available = r.developer_extras;
      if (available) {
        r.devtools_open = !r.devtools_open;
      }
    });
    if (toggled && !available) {
      return std::unexpected(devtools_off_error());
    }
    return toggled;
  }
  // The right and bottom edges are excluded, so adjoining monitors do not both hold a point: with
  // one monitor 1920 wide at x 0 and the next starting at 1920, x 1919 is on the first and x 1920
  // on the second.
  static bool holds(const Monitor& monitor, PixelPoint point) {
    return point.x >= monitor.position.x && point.y >= monitor.position.y &&
           point.x < monitor.position.x + monitor.size.width &&
           point.y < monitor.position.y + monitor.size.height;
  }

  Status set_builtin_error_page(bool enabled) override {
    return change("set_builtin_error_page",
                  [enabled](WindowRecord& r) { r.builtin_error_page = enabled; });
  }
  Status on_navigation_completed(NavigationHandler handler) override {
    // The record gets only a count for tests to read. The handler stays with this window object,
    // so a later window of the same label starts without it.
    auto registered = change(
        "on_navigation_completed", [](WindowRecord& r) { ++r.navigation_handler_count; }, false);
    if (registered) {
      std::lock_guard lock(shared_->mutex);
      navigation_handlers_.push_back(std::make_shared<NavigationHandler>(std::move(handler)));
    }
    return registered;
  }
  Status set_first_byte_time_limit(std::chrono::milliseconds limit) override {
    return change("set_first_byte_time_limit",
                  [limit](WindowRecord& r) { r.first_byte_time_limit = limit; });
  }
  Status show_html(std::string html) override {
    // The url and navigations of the record stay as they were, but the page is replaced, so its
    // listeners go as in navigate.
    auto shown =
        change("show_html", [&html](WindowRecord& r) { r.shown_html.push_back(std::move(html)); });
    if (shown) {
      forget_listeners();
    }
    return shown;
  }

  // Copies the list under the mutex and calls the handlers without it, so a handler may use the
  // window or register another one; one added during the loop is first called for the next
  // navigation. The shared_ptr elements keep each function alive for the duration of the loop.
  void complete_navigation(const Window& sender, const NavigationCompleted& outcome) {
    std::vector<std::shared_ptr<NavigationHandler>> handlers;
    {
      std::lock_guard lock(shared_->mutex);
      handlers = navigation_handlers_;
    }
    for (auto& handler : handlers) {
      (*handler)(sender, outcome);
    }
  }

  // Copies first and calls afterwards, like complete_navigation. It does not ask whether the
  // window is still current; close relies on this to send destroyed after the record is marked
  // closed.
  void deliver(const WindowEvent& event) {
    std::vector<std::shared_ptr<std::function<void(const WindowEvent&)>>> callables;
    {
      std::lock_guard lock(shared_->mutex);
      callables = event_callables_;
    }
    for (auto& callable : callables) {
      (*callable)(event);
    }
  }

 private:
  // Applies an operation to the record unless the window is closed or the operation is set to fail.
  template <class F>
  Status change(std::string_view operation, F&& apply, bool recorded = true) {
    // Held until the return, so apply runs under it and must not call anything that locks it.
    std::lock_guard lock(shared_->mutex);
    if (!is_current()) {
      return std::unexpected(window_closed_error(label_));
    }
    auto record = shared_->records.find(label_);
    // Comes before the failure check, so operations also lists attempts that were set to fail;
    // calls on a closed window are turned away earlier and leave no entry.
    if (recorded) {
      record->second.operations.emplace_back(operation);
    }
    if (auto failure = shared_->failure(label_, operation)) {
      return std::unexpected(*failure);
    }
    apply(record->second);
    return {};
  }

  void forget_listeners() {
    // A window handle can outlive the core, and then there is nothing left to forget. Callers get
    // here after change has returned, with the mutex free.
    if (auto core = shared_->core.lock()) {
      core->forget_page_listeners(label_);
      core->resources().drop_owner(label_);
    }
  }

  std::shared_ptr<App::Shared> shared_;
  std::string label_;
  std::uint64_t serial_;
  // Guarded by shared_->mutex, as are the navigation handlers.
  std::vector<std::shared_ptr<std::function<void(const WindowEvent&)>>> event_callables_;
  std::vector<std::shared_ptr<NavigationHandler>> navigation_handlers_;
};

class HeadlessBackend final : public AppBackend {
 public:
  explicit HeadlessBackend(std::shared_ptr<App::Shared> shared) : shared_(std::move(shared)) {}

  std::expected<std::shared_ptr<WindowBackend>, std::string> create_window(
      WindowOptions options) override {
    std::chrono::milliseconds creation_time;
    {
      std::lock_guard lock(shared_->mutex);
      creation_time = shared_->creation_time;
    }
    // As a real backend's: other calls go on meanwhile.
    std::this_thread::sleep_for(creation_time);
    // The label is looked at only after the sleep, and the mutex is then held until the window is
    // entered. Of two overlapping creations of one label, the second to arrive here gets the
    // in-use error.
    std::lock_guard lock(shared_->mutex);
    if (find_live(options.label)) {
      return std::unexpected(label_in_use_error(options.label));
    }
    if (auto failure = shared_->failure(options.label, "create_window")) {
      return std::unexpected(*failure);
    }
    // Fields that the options do not set keep the record's defaults, such as a scale factor of 1.
    WindowRecord record;
    record.label = options.label;
    record.url = options.url;
    record.title = options.title;
    record.init_script = options.init_script;
    record.inner_size = options.inner_size;
    record.min_inner_size = options.min_inner_size;
    record.visible = options.visible;
    record.focused = options.focused;
    record.maximized = options.maximized;
    record.drag_drop_enabled = options.drag_drop_enabled;
    // Replaces the record of a closed window of this label, if there was one; its history is gone
    // from here on.
    shared_->records.insert_or_assign(options.label, std::move(record));
    // The new serial is what makes handles of an earlier window with this label stay closed now
    // that the record is open again.
    std::uint64_t serial = shared_->next_serial++;
    shared_->serials.insert_or_assign(options.label, serial);
    auto window = std::make_shared<HeadlessWindow>(shared_, options.label, serial);
    live_.insert_or_assign(options.label, window);
    return window;
  }

  std::shared_ptr<WindowBackend> find_window(std::string_view label) override {
    std::lock_guard lock(shared_->mutex);
    return find_live(label);
  }

  // Call with the mutex held, since is_current reads the shared maps. create_window and windows()
  // use this instead of find_window, which would lock a second time.
  std::shared_ptr<HeadlessWindow> find_live(std::string_view label) {
    auto found = live_.find(label);
    if (found == live_.end() || !found->second->is_current()) {
      return nullptr;
    }
    return found->second;
  }

  std::vector<std::shared_ptr<WindowBackend>> windows() override {
    std::lock_guard lock(shared_->mutex);
    std::vector<std::shared_ptr<WindowBackend>> all;
    for (auto& [label, window] : live_) {
      // Closed windows stay in live_ until their label is used again, so they are filtered out
      // here.
      if (find_live(label)) {
        all.push_back(window);
      }
    }
    return all;
  }

  void exit(int code) override {
    std::lock_guard lock(shared_->mutex);
    // The first code stands: exit(0) followed by exit(1) leaves 0.
    if (!shared_->exit_code) {
      shared_->exit_code = code;
    }
  }
  MenuBackend* menus() override { return &menus_; }

  // Read-outs.
  std::vector<Monitor> monitors() override {
    std::lock_guard lock(shared_->mutex);
    return shared_->monitors;
  }
  std::optional<Monitor> primary_monitor() override {
    std::lock_guard lock(shared_->mutex);
    // set_monitors takes the index unchecked, so it is compared here: index 2 with two monitors
    // gives nothing, as does the initial index 0 with an empty list.
    if (!shared_->primary || *shared_->primary >= shared_->monitors.size()) {
      return std::nullopt;
    }
    return shared_->monitors[*shared_->primary];
  }
  std::expected<PixelPoint, std::string> cursor_position() override {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->cursor) {
      return std::unexpected("the display has no pointer");
    }
    return *shared_->cursor;
  }

 private:
  std::shared_ptr<App::Shared> shared_;
  std::map<std::string, std::shared_ptr<HeadlessWindow>, std::less<>> live_;
  Menus menus_;
};

}  // namespace

App::App(Options options) : shared_(std::make_shared<Shared>()) {
  detail::PermissionCheck permits;
  // A test given in the options wins over the context's tables. With neither, permits stays empty
  // and is handed to the core that way.
  if (options.permits) {
    permits = [test = std::move(options.permits)](std::string_view command, std::string_view label,
                                                  std::string_view page_url) {
      return test(command, label, page_url) ? detail::Verdict::admitted : detail::Verdict::refused;
    };
  } else if (options.context) {
    // Copied rather than moved, because the core still takes options.context below.
    permits = detail::context_permissions(options.context);
  }
  core_ = std::make_shared<detail::AppCore>(std::move(options.context), std::move(permits),
                                            std::move(options.handler));
  core_->set_backend(std::make_unique<HeadlessBackend>(shared_));
  // Set before the constructor ends, so the first window can already reach the core to drop its
  // listeners.
  shared_->core = core_;
}

App::~App() = default;

framework::App App::handle() const {
  return framework::App(core_);
}

std::future<std::expected<Json, std::string>> App::start_invoke(std::string_view label,
                                                                std::string_view page_url,
                                                                std::string_view command,
                                                                Payload payload) {
  std::string url(page_url);
  // The fallback also takes the address of a closed window, and an unknown label leaves the url
  // empty. The lock ends with this block, before dispatch, so that a command can use window
  // operations, which lock the same mutex.
  if (url.empty()) {
    std::lock_guard lock(shared_->mutex);
    if (auto record = shared_->records.find(label); record != shared_->records.end()) {
      url = record->second.url;
    }
  }
  // A promise can be moved but not copied; sharing it makes the lambda copyable and keeps the
  // promise alive until the reply is used, possibly long after this returns.
  auto answer = std::make_shared<std::promise<std::expected<Json, std::string>>>();
  auto future = answer->get_future();
  Reply reply(
      [answer](std::expected<Json, std::string> result) { answer->set_value(std::move(result)); });
  core_->dispatch(detail::PageCall{std::string(command), std::move(payload), std::string(label),
                                   std::move(url), reply});
  return future;
}

std::expected<Json, std::string> App::invoke(std::string_view label, std::string_view page_url,
                                             std::string_view command, Payload payload,
                                             std::chrono::milliseconds timeout) {
  auto answer = start_invoke(label, page_url, command, std::move(payload));
  // Running out of time does not cancel the call. A late answer still goes into the promise, which
  // the reply keeps alive, and nobody reads it.
  if (answer.wait_for(timeout) != std::future_status::ready) {
    return std::unexpected("headless: the call was not answered in time");
  }
  return answer.get();
}

std::optional<WindowRecord> App::record(std::string_view label) const {
  std::lock_guard lock(shared_->mutex);
  auto found = shared_->records.find(label);
  if (found == shared_->records.end()) {
    return std::nullopt;
  }
  // A copy made under the mutex: the test can read it freely, and later operations do not show in
  // it.
  return found->second;
}

void App::fail_operation(std::string_view label, std::string operation, std::string error) {
  std::lock_guard lock(shared_->mutex);
  // The local name stands for the table of this one label, made empty if there is none. Operation
  // names are not checked; one that no method passes to change or failure has no effect.
  auto& failures = shared_->failures[std::string(label)];
  if (error.empty()) {
    failures.erase(operation);
  } else {
    failures.insert_or_assign(std::move(operation), std::move(error));
  }
}

void App::set_creation_time(std::chrono::milliseconds time) {
  std::lock_guard lock(shared_->mutex);
  shared_->creation_time = time;
}

void App::send_event(std::string_view label, const WindowEvent& event) {
  // For an unknown or closed label this is null, the cast of null gives null, and the event is
  // dropped silently. The lookup releases the mutex before deliver takes it.
  auto window = core_->backend().find_window(label);
  if (auto* headless = dynamic_cast<HeadlessWindow*>(window.get())) {
    headless->deliver(event);
  }
}

Menus& App::menus() const {
  // The constructor installs a HeadlessBackend, whose menus() returns its own Menus, so the cast
  // holds. The reference is good for as long as that backend lives.
  return *static_cast<Menus*>(core_->backend().menus());
}

void App::complete_navigation(std::string_view label, const NavigationCompleted& outcome) {
  auto window = core_->backend().find_window(label);
  if (auto* headless = dynamic_cast<HeadlessWindow*>(window.get())) {
    // The sender wraps the same window object whose handlers run, so what a handler does through
    // it ends up in this window's record.
    headless->complete_navigation(Window(window), outcome);
  }
}

std::optional<int> App::exit_code() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->exit_code;
}

void App::set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> primary) {
  std::lock_guard lock(shared_->mutex);
  shared_->monitors = std::move(monitors);
  shared_->primary = primary;
}

void App::set_cursor(std::optional<PixelPoint> position) {
  std::lock_guard lock(shared_->mutex);
  shared_->cursor = position;
}

// The callable runs with the mutex held, so it should touch only the record it is given; calling
// record() or a window operation from inside would deadlock. Records of closed windows can be
// changed too, and an unknown label is ignored.
void App::change_record(std::string_view label, const std::function<void(WindowRecord&)>& change) {
  std::lock_guard lock(shared_->mutex);
  if (auto found = shared_->records.find(label); found != shared_->records.end()) {
    change(found->second);
  }
}

}  // namespace framework::headless
