// The application's own page, the gate and ready commands, and further application windows.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "framework/window.h"
#include "platform/process_starter.h"

namespace shell {

inline constexpr std::string_view kMainWindowLabel = "main";

// True when window is the main window and its webview currently shows an https page on the
// panel host (any port, user, path, query or fragment).
bool is_own_page(const framework::Window& window);

// Shows the calling window when it is the own page.
std::expected<void, std::string> orvik_gate_open(const framework::Window& window);
std::expected<void, std::string> orvik_gate_show(const framework::Window& window);

// Succeeds only for the own page; changes nothing.
std::expected<void, std::string> orvik_app_ready(const framework::Window& window);

using ExecutableLocator = std::function<std::expected<std::filesystem::path, std::string>()>;

// Starts a new, detached process of this program with the panel-host address url, as the URL
// parser writes it, as its only argument.
std::expected<void, std::string> orvik_open_app_window(std::string_view url,
                                                       platform::ProcessStarter& starter,
                                                       const ExecutableLocator& own_executable);

}  // namespace shell
