#include "src/main/setup.h"

#include "core/url/url.h"
#include "framework/context.h"
#include "platform/fatal_stop.h"
#include "src/main/app_title.h"
#include "src/main/boot_language.h"
#include "src/main/download_slot.h"
#include "src/main/init_script.h"
#include "src/main/offline_page.h"
#include "src/main/own_page.h"
#include "src/signin/signin_enabled.h"
#include "src/signin/signin_log.h"
#include "src/signin/signout_watcher.h"
#include "src/signin/start_handoff.h"

namespace shell {
namespace {

constexpr std::string_view kPlaceholderPage = "index.html";

BootLanguageSource boot_language_source(const framework::App& app) {
  BootLanguageSource source;
  if (const framework::Context* context = app.context()) {
    if (context->config.publisher) {
      source.publisher = std::string(*context->config.publisher);
    }
    source.identifier = std::string(context->config.identifier);
    if (context->config.product_name) {
      source.product_name = std::string(*context->config.product_name);
    }
  }
  return source;
}

}  // namespace

std::string main_window_url(std::string_view address) {
  if (!address.starts_with("http")) {
    return framework::app_url(kPlaceholderPage);
  }
  auto url = core::url::parse(address);
  if (!url) {
    platform::fatal_stop("invalid start address: " + url.error());
  }
  return url->href();
}

framework::WindowOptions main_window_options(std::string url, std::string title,
                                             std::string init_script) {
  framework::WindowOptions options;
  options.label = std::string(kMainWindowLabel);
  options.url = std::move(url);
  options.title = std::move(title);
  options.inner_size = {1280, 800};
  options.min_inner_size = framework::Size{480, 360};
  options.maximized = true;
  options.visible = true;
  options.drag_drop_enabled = false;
  options.init_script = std::move(init_script);
  return options;
}

std::expected<void, std::string> setup(framework::App& app, std::string title,
                                       std::string_view start_address,
                                       platform::ProcessStarter& starter,
                                       std::string_view bridge_text) {
  // A state registered before stays; the new value is dropped.
  app.manage(UpdateDownload{});
  app.manage(FennetDownload{});

  // The sign-in at start: the hand-off address when the shared record gave a ticket.
  std::string window_address;
  if (shared_signin_enabled()) {
    window_address = start_handoff(start_address);
  } else {
    log_signin("start: off");
    window_address = std::string(start_address);
  }

  std::string url = main_window_url(window_address);
  const std::string language = boot_language(boot_language_source(app), starter);
  auto window = app.create_window(
      main_window_options(std::move(url), std::move(title),
                          main_window_init_script(start_address, language, bridge_text)));
  if (!window) {
    return std::unexpected(std::move(window.error()));
  }

  // The offline page, when the start address itself (not the hand-off) is a web address.
  if (start_address.starts_with("http")) {
    OfflinePageHook(app_title(), std::string(start_address))(*window);
  }

  if (shared_signin_enabled()) {
    install_window_focus_hook(app, *window, std::string(start_address));
    start_signout_watcher(*window, std::string(start_address));
  }
  return {};
}

}  // namespace shell
