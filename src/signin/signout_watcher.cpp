#include "src/signin/signout_watcher.h"

#include <memory>
#include <system_error>
#include <thread>

#include "core/url/url.h"
#include "desktop-shell/shared-signin/src/net/signed_out_at.h"
#include "desktop-shell/shared-signin/src/net/signin_dir.h"
#include "platform/fatal_stop.h"
#include "src/signin/last_seen_signed_out_at.h"
#include "src/signin/signin_log.h"

namespace shell {

bool check_signed_out_elsewhere(const framework::Window& main, std::string_view start_address) {
  const std::int64_t stamp = signin::read_signed_out_at(signin::signin_dir());
  if (stamp > last_seen_signed_out_at.load()) {
    last_seen_signed_out_at.exchange(stamp);
    log_signin(kSignedOutElsewhereLine);
    // The clear is waited for before the navigation starts, so the start page's first request
    // carries no cookie of the old session. A failed clear still navigates.
    (void)main.clear_browsing_data();
    if (auto url = core::url::parse(start_address)) {
      return main.navigate(url->href()).has_value();
    }
  }
  return main.url().has_value();
}

void signin_watch_loop(framework::Window main, std::string start_address) {
  do {
    std::this_thread::sleep_for(kSignoutWatchInterval);
  } while (check_signed_out_elsewhere(main, start_address));
}

void start_signout_watcher(framework::Window main, std::string start_address) {
  try {
    std::thread(signin_watch_loop, std::move(main), std::move(start_address)).detach();
  } catch (const std::system_error&) {
    platform::fatal_stop("failed to spawn thread");
  }
}

void window_focus_hook(const framework::WindowEvent& event, const framework::Window& main,
                       std::string_view start_address) {
  if (event.kind == framework::WindowEvent::Kind::focused && event.focused) {
    (void)check_signed_out_elsewhere(main, start_address);
  }
}

void install_window_focus_hook(const framework::App& app, const framework::Window& main,
                               std::string start_address) {
  std::weak_ptr<framework::detail::AppCore> core = app.core();
  (void)main.on_event([core, label = main.label(), start_address = std::move(start_address)](
                          const framework::WindowEvent& event) {
    if (auto alive = core.lock()) {
      if (auto window = framework::App(std::move(alive)).window(label)) {
        window_focus_hook(event, *window, start_address);
      }
    }
  });
}

}  // namespace shell
