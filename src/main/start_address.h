// The panel address, the on-the-panel-host rule and the start address of the main window.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "build_settings.h"
#include "core/url/url.h"

namespace shell {

namespace detail {

template <const std::string_view&... Parts>
struct JoinedText {
  static constexpr auto storage = [] {
    std::array<char, (Parts.size() + ... + 0) + 1> joined{};
    std::size_t at = 0;
    ((std::copy(Parts.begin(), Parts.end(), joined.begin() + static_cast<std::ptrdiff_t>(at)),
      at += Parts.size()),
     ...);
    return joined;
  }();
  static constexpr std::string_view value{storage.data(), storage.size() - 1};
};

inline constexpr std::string_view kPanelScheme = "https://";
inline constexpr std::string_view kPanelPathAndQuery = "/app/ovel-dwell-pa?standalone=1&sv=1.2.0.3";

}  // namespace detail

// The maker's panel; the main window opens it unless the command line names another page of
// the panel host.
inline constexpr std::string_view PANEL_ADDRESS =
    detail::JoinedText<detail::kPanelScheme, build_settings::kPanelHost,
                       detail::kPanelPathAndQuery>::value;

// True when url is https and its host, as the parser writes it, is the host of panel.
bool is_panel_host_url(const core::url::Url& url, const core::url::Url& panel);

// True when address parses, PANEL_ADDRESS parses, and address is an https address whose host is
// the panel host. User name, password, port, path, query and fragment are not looked at.
bool is_on_panel_host(std::string_view address);

// The start address for the command-line arguments (arguments[0] is the program's name): the
// first argument after the name, unchanged, when it is on the panel host; otherwise
// PANEL_ADDRESS. Later arguments are never considered.
std::string choose_start_address(std::span<const std::string> arguments);

}  // namespace shell
