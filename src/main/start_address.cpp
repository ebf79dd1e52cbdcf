#include "src/main/start_address.h"

namespace shell {

bool is_panel_host_url(const core::url::Url& url, const core::url::Url& panel) {
  if (url.scheme() != "https") {
    return false;
  }
  std::optional<std::string_view> host = url.host();
  std::optional<std::string_view> panel_host = panel.host();
  return host.has_value() && panel_host.has_value() && *host == *panel_host;
}

bool is_on_panel_host(std::string_view address) {
  auto url = core::url::parse(address);
  if (!url) {
    return false;
  }
  auto panel = core::url::parse(PANEL_ADDRESS);
  if (!panel) {
    return false;
  }
  return is_panel_host_url(*url, *panel);
}

std::string choose_start_address(std::span<const std::string> arguments) {
  if (arguments.size() >= 2 && is_on_panel_host(arguments[1])) {
    return arguments[1];
  }
  return std::string(PANEL_ADDRESS);
}

}  // namespace shell
