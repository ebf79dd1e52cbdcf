// Runs the framework with the real engine: one window on the local origin whose page checks calls,
// events and which frames can reach native code, then reports back.
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "framework/args.h"
#include "framework/builder.h"
#include "framework/context.h"
#include "framework/runtime.h"

namespace gui_test {
std::span<const std::uint8_t> index_page();
}

namespace {

using framework::Json;

constexpr const char* kLeavingPage =
    "data:text/html,<script>"
    "const call = () => window.__SHELL__.invoke('record', {text: 'from the data page'}).catch(() "
    "=> {});"
    "setInterval(call, 0);"
    "setTimeout(() => { location.href = 'app://localhost/index.html?after-navigation'; }, 50);"
    "</script>";

std::atomic<int> focus_events = 0;
std::atomic<int> resize_events = 0;

// Window operations from a worker thread, handed to the main thread by the framework.
void window_ops(framework::Invoke call) {
  Json out = Json::object();
  out["resize"] = call.window.set_inner_size({640.4, 480}).has_value();
  out["center"] = call.window.center().has_value();
  auto url = call.window.url();
  out["url"] = url ? *url : url.error();
  auto again = call.app.create_window({.label = "main", .url = framework::app_url("x")});
  out["again"] = again ? std::string("created") : again.error();
  auto second = call.app.create_window(
      {.label = "second", .url = framework::app_url("missing.html"), .visible = false});
  out["second"] = second.has_value();
  out["secondFound"] = call.app.window("second").has_value();
  out["close"] = second && second->close().has_value();
  // Closing is carried out by the main loop; give it a moment.
  for (int i = 0; i < 50 && call.app.window("second"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto after = second ? second->show() : framework::Status();
  out["afterClose"] = after ? std::string("shown") : after.error();
  out["focusEvents"] = focus_events > 0;
  out["resizeEvents"] = resize_events > 0;
  call.reply.resolve(out);
}

std::mutex recorded_mutex;
std::vector<std::string> recorded;

framework::Context make_context() {
  framework::Context context;
  context.config.identifier = "org.example.framework-gui-test";
  context.config.global_page_api = true;
  context.assets = framework::EmbeddedAssets({{"/index.html", gui_test::index_page()}});
  framework::PermissionEntry local{
      framework::LocalOrigin{}, {*framework::WindowPattern::compile("main")}, {}};
  for (const char* command :
       {"echo", "count_bytes", "caller_url", "emit_tick", "record", "recorded", "report", "nope",
        "window_ops", "event_listen", "event_unlisten"}) {
    context.permissions.allowed[command].push_back(local);
  }
  return context;
}

std::string concurrent_echoes() {
  std::string joined;
  for (int i = 0; i < 40; ++i) {
    joined += (i ? "," : "") + std::to_string(i);
  }
  return joined;
}

Json expected_results() {
  return Json{
      {"initSawApi", "object"},
      {"pageWebkit", "undefined"},
      {"echo", "hi"},
      {"unknown", "Command nope not found"},
      {"concurrent", concurrent_echoes()},
      {"nested", Json::array({"outer", "nested"})},
      {"bytes", 4},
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
        {"again", "a window with the label `main` already exists"},
        {"second", true},
        {"secondFound", true},
        {"close", true},
        {"afterClose", "the window `second` is closed"},
        {"focusEvents", true},
        {"resizeEvents", true}}}};
}

bool handle(framework::Invoke&& call) {
  const std::string& name = call.command;
  if (name == "echo") {
    auto text = framework::args::text(call, "text");
    call.reply.answer(text ? std::expected<Json, std::string>(*text)
                           : std::unexpected(text.error()));
  } else if (name == "count_bytes") {
    const auto* bytes = std::get_if<framework::Bytes>(&call.payload);
    std::size_t sum_check = bytes && bytes->back() == 250 ? bytes->size() : 0;
    call.reply.resolve(sum_check);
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
  } else if (name == "window_ops") {
    framework::Runtime::shared().spawn([call = std::move(call)] { window_ops(call); });
  } else if (name == "report") {
    const Json* payload = std::get_if<Json>(&call.payload);
    Json results = payload && payload->contains("results") ? (*payload)["results"] : Json();
    bool first = payload && payload->value("phase", 0) == 1;
    Json expected = first ? expected_results() : Json::array();
    bool ok = results == expected;
    std::printf("results:  %s\nexpected: %s\n", results.dump().c_str(), expected.dump().c_str());
    call.reply.resolve(nullptr);
    if (!ok || !first) {
      call.app.exit(ok ? 0 : 1);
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

int main() {
  auto error = framework::Builder(make_context())
                   .invoke_handler(handle)
                   .setup([](framework::App& app) -> std::expected<void, std::string> {
                     std::thread([app] {
                       std::this_thread::sleep_for(std::chrono::seconds(60));
                       std::fprintf(stderr, "timed out\n");
                       app.exit(3);
                     }).detach();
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
                       if (event.kind == framework::WindowEvent::Kind::focused && event.focused) {
                         ++focus_events;
                       } else if (event.kind == framework::WindowEvent::Kind::resized) {
                         ++resize_events;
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
