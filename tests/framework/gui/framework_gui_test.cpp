// Runs the framework with the real engine: one window on the local origin whose page checks calls,
// events and which frames can reach native code, then reports back.
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "framework/args.h"
#include "framework/builder.h"
#include "framework/context.h"
#include "framework/runtime.h"

namespace gui_test {
// Gives the bytes that make_context() serves as /index.html, the page that runs the checks and
// reports their results.
std::span<const std::uint8_t> index_page();
}

namespace {

using framework::Json;

// Calls "record" over and over while, after 50 ms, it heads for the admitted page, so that calls
// are under way as the window's address changes. The catch swallows refusals, which are the
// expected outcome.
constexpr const char* kLeavingPage =
    "data:text/html,<script>"
    "const call = () => window.__SHELL__.invoke('record', {text: 'from the data page'}).catch(() "
    "=> {});"
    "setInterval(call, 0);"
    "setTimeout(() => { location.href = 'app://localhost/index.html?after-navigation'; }, 50);"
    "</script>";

// Used for the context and again for the path of the cookie file, so the two cannot drift apart.
constexpr const char* kIdentifier = "org.example.framework-gui-test";

// Raised by the listener set in main() and read by window_ops() on a worker, hence atomic.
std::atomic<int> focus_events = 0;
std::atomic<int> resize_events = 0;
std::atomic<int> move_events = 0;
std::atomic<int> dark_theme_events = 0;
// Set first thing in main(), before any thread starts, and only read afterwards, so it needs no
// lock.
std::thread::id main_thread;

// Starts an asynchronous call of the webview's cookie manager through with_webview (from a worker)
// and waits for the number its callback gives; nullopt when it cannot be run or does not answer.
using CookieCall = void (*)(WebKitCookieManager*, std::shared_ptr<std::promise<int>>*);
// Blocks until the callback has answered. The callback needs the main loop, so waiting on the main
// thread would hold up the very answer it waits for. The promise is shared because the wait can
// end after ten seconds while the callback is still to come and must find it alive.
std::optional<int> with_cookies(const framework::Window& window, CookieCall call) {
  auto done = std::make_shared<std::promise<int>>();
  auto answer = done->get_future();
  auto ran = window.with_webview([done, call](framework::NativeWebview native) {
    WebKitWebsiteDataManager* data =
        webkit_web_view_get_website_data_manager(WEBKIT_WEB_VIEW(native.webview));
    // A C callback receives a single raw pointer, so one reference to the promise travels in a
    // heap object, which the callback takes over and deletes.
    call(webkit_website_data_manager_get_cookie_manager(data),
         new std::shared_ptr<std::promise<int>>(done));
  });
  // `ran` is tested first: if the callable could not be run, no answer will come and the ten
  // seconds are not spent.
  if (!ran || answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    return std::nullopt;
  }
  return answer.get();
}

// The lifetime of 3600 seconds makes this a persistent cookie. A session cookie would not be
// written to the store whose file webview_and_data() looks for.
void add_kept_cookie(WebKitCookieManager* cookies, std::shared_ptr<std::promise<int>>* done) {
  SoupCookie* cookie = soup_cookie_new("kept", "1", "example.test", "/", 3600);
  webkit_cookie_manager_add_cookie(
      cookies, cookie, nullptr,
      +[](GObject* manager, GAsyncResult* result, gpointer data) {
        // Takes over the heap object from with_cookies(), so it is deleted on leaving the
        // callback.
        std::unique_ptr<std::shared_ptr<std::promise<int>>> answer(
            static_cast<std::shared_ptr<std::promise<int>>*>(data));
        bool added = webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), result,
                                                             nullptr);
        (*answer)->set_value(added ? 1 : 0);
      },
      done);
  // The cookie stays owned by this function, so it is freed here without waiting for the callback.
  soup_cookie_free(cookie);
}

// Counts the whole jar, whatever the domain, so the expected 1 relies on the jar holding nothing
// before add_kept_cookie().
void count_cookies(WebKitCookieManager* cookies, std::shared_ptr<std::promise<int>>* done) {
  webkit_cookie_manager_get_all_cookies(
      cookies, nullptr,
      +[](GObject* manager, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<std::promise<int>>> answer(
            static_cast<std::shared_ptr<std::promise<int>>*>(data));
        // An empty jar gives a null list, whose length is 0.
        GList* all = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(manager),
                                                                  result, nullptr);
        (*answer)->set_value(static_cast<int>(g_list_length(all)));
        // The caller owns the list and the cookies in it, so both are freed.
        g_list_free_full(all, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
      },
      done);
}

// The webview's native objects from a worker: the callable has run on the main thread when
// with_webview returns. Website data: a cookie lands in the SQLite store under the user's data
// folder named by the identifier, and clearing the browsing data removes it.
Json webview_and_data(const framework::Window& window) {
  Json out = Json::object();
  bool ran = false;
  bool on_main = false;
  bool native = false;
  auto status = window.with_webview([&](framework::NativeWebview objects) {
    ran = true;
    on_main = std::this_thread::get_id() == main_thread;
    native = objects.window != nullptr && WEBKIT_IS_WEB_VIEW(objects.webview);
  });
  out["withWebview"] = status.has_value() && ran && on_main && native;
  // -1 stands for no answer, apart from 0, which means a refused cookie here and an empty jar in
  // the counts below.
  out["added"] = with_cookies(window, add_kept_cookie).value_or(-1);
  // Looked for only after the add has been answered, and before the clearing.
  out["cookieFile"] = std::filesystem::exists(std::filesystem::path(g_get_user_data_dir()) /
                                              kIdentifier / "cookies.sqlite");
  out["before"] = with_cookies(window, count_cookies).value_or(-1);
  auto cleared = window.clear_browsing_data();
  out["cleared"] = cleared ? std::string("ok") : cleared.error();
  out["after"] = with_cookies(window, count_cookies).value_or(-1);
  return out;
}

// Window operations from a worker thread, handed to the main thread by the framework.
void window_ops(framework::Invoke call) {
  // Outcomes are noted as values instead of ending the run at the first failure, so the printed
  // results show each difference from expected_results() at once.
  Json out = Json::object();
  out["resize"] = call.window.set_inner_size({640.4, 480}).has_value();
  out["center"] = call.window.center().has_value();
  auto url = call.window.url();
  out["url"] = url ? *url : url.error();
  out["data"] = webview_and_data(call.window);
  // The label is taken, so this must fail with an error that names it.
  auto again = call.app.create_window({.label = "main", .url = framework::app_url("x")});
  out["again"] = again ? std::string("created") : again.error();
  // The assets hold only /index.html, so this window is created although its page does not exist.
  // It stays hidden.
  auto second = call.app.create_window(
      {.label = "second", .url = framework::app_url("missing.html"), .visible = false});
  out["second"] = second.has_value();
  out["secondFound"] = call.app.window("second").has_value();
  // Events arrive on another thread than this worker, so the list is locked for writing and for
  // reading.
  std::mutex kinds_mutex;
  std::vector<std::string> kinds;
  if (second) {
    (void)second->on_event([&](const framework::WindowEvent& event) {
      std::lock_guard lock(kinds_mutex);
      if (event.kind == framework::WindowEvent::Kind::close_requested) {
        kinds.emplace_back("close requested");
      } else if (event.kind == framework::WindowEvent::Kind::destroyed) {
        kinds.emplace_back("destroyed");
      }
    });
  }
  out["close"] = second && second->close().has_value();
  // Closing is carried out by the main loop; give it a moment.
  for (int i = 0; i < 50 && call.app.window("second"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The handle outlives its window, and calls on it must give an error. If the window was never
  // created, the default status counts as success and reads "shown", which does not match the
  // expected text.
  auto after = second ? second->show() : framework::Status();
  out["afterClose"] = after ? std::string("shown") : after.error();
  // Tells a callable that ran from one that was dropped, should with_webview report success on the
  // closed window.
  bool ran_closed = false;
  auto native_closed =
      second ? second->with_webview([&](framework::NativeWebview) { ran_closed = true; })
             : framework::Status();
  out["webviewAfterClose"] =
      native_closed ? std::string(ran_closed ? "ran" : "not run") : native_closed.error();
  {
    std::lock_guard lock(kinds_mutex);
    out["secondEvents"] = kinds;
  }
  // A theme change reaches every window.
  (void)call.window.with_webview([](framework::NativeWebview) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  });
  out["focusEvents"] = focus_events > 0;
  out["resizeEvents"] = resize_events > 0;
  out["moveEvents"] = move_events > 0;
  // An exact number, where the three above only ask whether any event came, as their number
  // depends on the desktop. One change of the setting must give the listener of "main" one event,
  // and it is read after with_webview has returned, when the change has been made.
  out["darkThemeEvents"] = dark_theme_events.load();
  call.reply.resolve(out);
}

// Guards the texts of the "record" calls that got through. The first report expects none.
std::mutex recorded_mutex;
std::vector<std::string> recorded;

framework::Context make_context() {
  framework::Context context;
  context.config.identifier = kIdentifier;
  context.config.global_page_api = true;
  context.assets = framework::EmbeddedAssets({{"/index.html", gui_test::index_page()}});
  // Bound to the local origin and the label "main", so neither the data page nor the window
  // "second" is covered.
  framework::PermissionEntry local{
      framework::LocalOrigin{}, {*framework::WindowPattern::compile("main")}, {}};
  // "nope" is allowed although handle() does not know it: the page then gets "Command nope not
  // found" and not a refused permission.
  for (const char* command : {"echo", "count_bytes", "bytes_of", "caller_url", "emit_tick",
                              "record", "recorded", "report", "nope", "window_ops", "add_cookie",
                              "count_cookies", "clear_on_main", "event_listen", "event_unlisten"}) {
    context.permissions.allowed[command].push_back(local);
  }
  return context;
}

// Builds "0,1,2" and so on up to "39"; the first number gets no comma.
std::string concurrent_echoes() {
  std::string joined;
  for (int i = 0; i < 40; ++i) {
    joined += (i ? "," : "") + std::to_string(i);
  }
  return joined;
}

// Compared as a whole with what the page reports, so a check added to the page needs its entry
// here, and an entry without its check fails too.
Json expected_results() {
  return Json{
      {"initSawApi", "object"},
      {"pageWebkit", "undefined"},
      {"echo", "hi"},
      {"unknown", "Command nope not found"},
      {"concurrent", concurrent_echoes()},
      {"nested", Json::array({"outer", "nested"})},
      {"bytes", 4},
      {"byteViews", Json::array({Json::array({7, 8, 250}), Json::array({1, 2, 3}),
                                 Json::array({6, 7}), Json::array(), "json"})},
      {"url", "app://localhost/index.html"},
      {"ticks", Json::array({Json{{"n", 1}}})},
      {"sameFrame", {{"webkit", "undefined"}, {"shell", "undefined"}, {"ipc", "undefined"}}},
      {"cross",
       {{"frame", "cross"},
        {"webkit", "undefined"},
        {"shell", "undefined"},
        {"ipc", "undefined"},
        {"reached", "blocked"}}},
      {"recorded", Json::array()},
      {"windowOps",
       {{"resize", true},
        {"center", true},
        {"url", "app://localhost/index.html"},
        {"data",
         {{"withWebview", true},
          {"added", 1},
          {"cookieFile", true},
          {"before", 1},
          {"cleared", "ok"},
          {"after", 0}}},
        {"again", "a window with the label `main` already exists"},
        {"second", true},
        {"secondFound", true},
        {"close", true},
        {"afterClose", "the window `second` is closed"},
        {"webviewAfterClose", "the window `second` is closed"},
        {"secondEvents", Json::array({"close requested", "destroyed"})},
        {"focusEvents", true},
        {"resizeEvents", true},
        {"moveEvents", true},
        {"darkThemeEvents", 1}}},
      {"clearOnMain", Json::array({1, 1, "ok", 0})}};
}

// Runs on the main thread, so short commands answer in place and those that wait for the main loop
// move to a worker. Returning false marks the command as unknown.
bool handle(framework::Invoke&& call) {
  // A reference into `call`: once a branch has moved the call away, the name must not be read. The
  // cookie task therefore reads call.command from its own copy.
  const std::string& name = call.command;
  if (name == "echo") {
    auto text = framework::args::text(call, "text");
    call.reply.answer(text ? std::expected<Json, std::string>(*text)
                           : std::unexpected(text.error()));
  } else if (name == "count_bytes") {
    const auto* bytes = std::get_if<framework::Bytes>(&call.payload);
    // The length counts only if the last byte arrived as 250: four bytes ending in 250 give 4, and
    // another last byte gives 0. This shows that values above 127 come through unchanged.
    std::size_t sum_check = bytes && bytes->back() == 250 ? bytes->size() : 0;
    call.reply.resolve(sum_check);
  } else if (name == "bytes_of") {
    const auto* bytes = std::get_if<framework::Bytes>(&call.payload);
    // Bytes go back as an array of numbers, so the page can compare them one by one. A payload
    // that was not bytes gives "json".
    call.reply.resolve(bytes ? Json(*bytes) : Json("json"));
  } else if (name == "caller_url") {
    auto url = call.window.url();
    call.reply.resolve(url ? *url : url.error());
  } else if (name == "emit_tick") {
    call.app.emit("tick", Json{{"n", 1}});
    call.reply.resolve(nullptr);
  } else if (name == "record") {
    std::lock_guard lock(recorded_mutex);
    recorded.push_back(framework::args::text(call, "text").value_or("?"));
    call.reply.resolve(nullptr);
  } else if (name == "recorded") {
    std::lock_guard lock(recorded_mutex);
    call.reply.resolve(recorded);
  } else if (name == "add_cookie" || name == "count_cookies") {
    // with_cookies() would block the main thread here. The call moves into the task and keeps its
    // reply until the count is known.
    framework::Runtime::shared().spawn([call = std::move(call)] {
      auto count =
          with_cookies(call.window, call.command == "add_cookie" ? add_kept_cookie : count_cookies);
      call.reply.resolve(count.value_or(-1));
    });
  } else if (name == "clear_on_main") {
    // On the main thread, the thread that delivers calls: the loop runs on until the data is gone.
    auto cleared = call.window.clear_browsing_data();
    call.reply.resolve(cleared ? std::string("ok") : cleared.error());
  } else if (name == "window_ops") {
    framework::Runtime::shared().spawn([call = std::move(call)] { window_ops(call); });
  } else if (name == "report") {
    const Json* payload = std::get_if<Json>(&call.payload);
    // Without results this is null, which equals neither the expected object nor the empty array,
    // so such a report fails.
    Json results = payload && payload->contains("results") ? (*payload)["results"] : Json();
    // Phase 1 is the full set of checks. A report of another phase comes after the data page and
    // must be an empty array.
    bool first = payload && payload->value("phase", 0) == 1;
    Json expected = first ? expected_results() : Json::array();
    bool ok = results == expected;
    std::printf("results:  %s\nexpected: %s\n", results.dump().c_str(), expected.dump().c_str());
    call.reply.resolve(nullptr);
    // A mismatch ends the run at once with 1. A matching first report goes on to the data page, so
    // 0 is reached only through a matching second report.
    if (!ok || !first) {
      // Ended from another thread: the request reaches the event loop.
      std::thread([app = call.app, ok] { app.exit(ok ? 0 : 1); }).detach();
    } else {
      // A page that no table admits starts loading an admitted page and calls at once: the call
      // belongs to the page that made it, not to the one being loaded.
      (void)call.window.navigate(kLeavingPage);
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The exit code tells the outcomes apart: 0 for matching results, 1 for a difference, 3 for a
// timeout, and 4 when run() comes back with an error.
int main() {
  main_thread = std::this_thread::get_id();
  auto error =
      framework::Builder(make_context())
          .invoke_handler(handle)
          .setup([](framework::App& app) -> std::expected<void, std::string> {
            // Without this limit, a page that does not report would keep the event loop running
            // for good. The thread is detached because the test normally ends long before it
            // wakes.
            std::thread([app] {
              std::this_thread::sleep_for(std::chrono::seconds(60));
              std::fprintf(stderr, "timed out\n");
              app.exit(3);
            }).detach();
            // The init script notes whether the page API is already there when it runs, and the
            // page reports that as initSawApi, expected to be "object".
            auto window = app.create_window({
                .label = "main",
                .url = framework::app_url("index.html"),
                .title = "framework test",
                .inner_size = {800, 600},
                .init_script = "window.__INIT_SAW_API__ = typeof window.__SHELL__;",
            });
            if (!window) {
              return std::unexpected(window.error());
            }
            (void)window->on_event([](const framework::WindowEvent& event) {
              // Losing the focus is not counted, nor is a change to the light theme, so
              // darkThemeEvents stands for the switch made in window_ops().
              if (event.kind == framework::WindowEvent::Kind::focused && event.focused) {
                ++focus_events;
              } else if (event.kind == framework::WindowEvent::Kind::resized) {
                ++resize_events;
              } else if (event.kind == framework::WindowEvent::Kind::moved) {
                ++move_events;
              } else if (event.kind == framework::WindowEvent::Kind::theme_changed && event.dark) {
                ++dark_theme_events;
              }
            });
            // Page errors show in the test log.
            (void)window->with_webview([](framework::NativeWebview native) {
              WebKitSettings* settings =
                  webkit_web_view_get_settings(WEBKIT_WEB_VIEW(native.webview));
              webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
            });
            return {};
          })
          .run();
  std::fprintf(stderr, "%s\n", error.c_str());
  return 4;
}
