#include "src/main/own_page.h"

#include "core/url/url.h"
#include "platform/own_executable.h"
#include "src/main/start_address.h"

namespace shell {
namespace {

constexpr std::string_view kGateRefused = "gate: not the application's own page";
constexpr std::string_view kReadyRefused = "ready: not the application's own page";

std::expected<void, std::string> show_own_page(const framework::Window& window) {
  if (!is_own_page(window)) {
    return std::unexpected(std::string(kGateRefused));
  }
  return window.show();
}

}  // namespace

bool is_own_page(const framework::Window& window) {
  auto panel = core::url::parse(PANEL_ADDRESS);
  if (!panel) {
    return false;
  }
  auto address = window.url();
  if (!address) {
    return false;
  }
  auto current = core::url::parse(*address);
  if (!current || current->scheme() != "https") {
    return false;
  }
  if (current->host() != panel->host()) {
    return false;
  }
  return window.label() == kMainWindowLabel;
}

std::expected<void, std::string> orvik_gate_open(const framework::Window& window) {
  return show_own_page(window);
}

std::expected<void, std::string> orvik_gate_show(const framework::Window& window) {
  return show_own_page(window);
}

std::expected<void, std::string> orvik_app_ready(const framework::Window& window) {
  if (!is_own_page(window)) {
    return std::unexpected(std::string(kReadyRefused));
  }
  return {};
}

std::expected<void, std::string> orvik_open_app_window(std::string_view url,
                                                       platform::ProcessStarter& starter,
                                                       const ExecutableLocator& own_executable) {
  auto panel = core::url::parse(PANEL_ADDRESS);
  if (!panel) {
    return std::unexpected(std::string("orvik_open_app_window: no panel address"));
  }
  auto address = core::url::parse(url);
  if (!address) {
    return std::unexpected(std::string("bad address"));
  }
  if (!is_panel_host_url(*address, *panel)) {
    return std::unexpected(std::string("foreign host refused"));
  }
  auto executable = own_executable();
  if (!executable) {
    return std::unexpected(executable.error());
  }
  return starter.start_detached({.program = executable->string(), .arguments = {address->href()}});
}

}  // namespace shell
