// The framework with the real engine: a page listens for an event that native code emits without
// pause, then its window moves on to a page that no table admits. That page must get none of the
// events: they belong to the document that listened.
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "framework/builder.h"
#include "framework/context.h"

namespace gui_test {
std::span<const std::uint8_t> events_page();
}

namespace {

using framework::Json;

// The page the window moves on to. It keeps a refused listen call pending, so that any event
// handed into it reaches a handler, counts what the relay hands it, and shows both in its title.
constexpr const char* kForeignPage =
    "data:text/html,<title>counting</title><script>"
    "let caught = 0, handed = 0;"
    "window.addEventListener('__shell_ipc_event', () => { handed++; }, true);"
    "const until = performance.now() + 3000;"
    "(async () => {"
    "  while (performance.now() < until) {"
    "    try { await window.__SHELL__.listen('tick', () => { caught++; }); } catch (e) {}"
    "  }"
    "  document.title = 'done caught=' + caught + ' handed=' + handed;"
    "})();"
    "</script>";

constexpr auto kEmitting = std::chrono::seconds(5);
std::atomic<int> emitted = 0;

framework::Context make_context() {
  framework::Context context;
  context.config.identifier = "org.example.framework-event-documents-test";
  context.config.global_page_api = true;
  context.assets = framework::EmbeddedAssets({{"/events.html", gui_test::events_page()}});
  framework::PermissionEntry local{
      framework::LocalOrigin{}, {*framework::WindowPattern::compile("main")}, {}};
  for (const char* command : {"start_ticks", "leave", "event_listen", "event_unlisten"}) {
    context.permissions.allowed[command].push_back(local);
  }
  return context;
}

// The title of the window's page once the foreign page has counted, read on the main thread.
std::string final_title(const framework::Window& window) {
  std::string title;
  for (int attempt = 0; attempt < 100 && !title.starts_with("done"); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    (void)window.with_webview([&title](framework::NativeWebview native) {
      const gchar* now = webkit_web_view_get_title(WEBKIT_WEB_VIEW(native.webview));
      title = now ? now : "";
    });
  }
  return title;
}

bool handle(framework::Invoke&& call) {
  if (call.command == "start_ticks") {
    std::thread([app = call.app] {
      const auto end = std::chrono::steady_clock::now() + kEmitting;
      while (std::chrono::steady_clock::now() < end) {
        app.emit("tick", Json{{"n", emitted++}});
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }).detach();
    call.reply.resolve(nullptr);
  } else if (call.command == "leave") {
    (void)call.window.navigate(kForeignPage);
    std::thread([window = call.window, app = call.app] {
      const std::string title = final_title(window);
      const bool ok = title == "done caught=0 handed=0";
      std::printf("events emitted: %d; the foreign page: \"%s\"\n", emitted.load(), title.c_str());
      app.exit(ok ? 0 : 1);
    }).detach();
    call.reply.resolve(nullptr);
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
                     auto window = app.create_window({.label = "main",
                                                      .url = framework::app_url("events.html"),
                                                      .title = "event documents test"});
                     if (!window) {
                       return std::unexpected(window.error());
                     }
                     return {};
                   })
                   .run();
  std::fprintf(stderr, "%s\n", error.c_str());
  return 4;
}
