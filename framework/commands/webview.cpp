// Read-outs of webviews (each window holds one, under the window's label) and the developer-tools
// toggle, which works only while the webview's developer extras are on; this build keeps them off.
#include <array>

#include "framework/commands/builtin_commands.h"
#include "framework/commands/command_support.h"

namespace framework::commands {
namespace {

// Answers webview commands from the app's windows. Position and size share one path: from_bounds()
// finds the target window, asks for its webview's bounds, passes on the error text of whichever
// step fails, and hands the bounds to `read` only on success. Listing and toggling go to the
// windows directly.
template <class F>
Result from_bounds(const Invoke& call, F read) {
  auto window = target_window(call);
  if (!window) {
    return std::unexpected(std::move(window.error()));
  }
  auto bounds = window->webview_bounds();
  if (!bounds) {
    return std::unexpected(std::move(bounds.error()));
  }
  return read(*bounds);
}

Result webview_list(const Invoke& call) {
  Json all = Json::array();
  for (const Window& window : call.app.windows()) {
    all.push_back({{"label", window.label()}, {"windowLabel", window.label()}});
  }
  return all;
}

Result webview_position(const Invoke& call) {
  return from_bounds(call, [](const WebviewBounds& bounds) { return to_json(bounds.position); });
}

// Fetches the bounds anew, so a size read after a position may already reflect a later layout.
Result webview_size(const Invoke& call) {
  return from_bounds(call, [](const WebviewBounds& bounds) { return to_json(bounds.size); });
}

Result webview_toggle_devtools(const Invoke& call) {
  auto window = target_window(call);
  if (!window) {
    return std::unexpected(std::move(window.error()));
  }
  // A refused toggle comes back to the caller as an error text; null means the toggle was
  // accepted.
  auto toggled = window->toggle_devtools();
  if (!toggled) {
    return std::unexpected(std::move(toggled.error()));
  }
  return Json(nullptr);
}

constexpr std::array kCommands = {
    BuiltinCommand{"webview_list", webview_list},
    BuiltinCommand{"webview_position", webview_position},
    BuiltinCommand{"webview_size", webview_size},
    BuiltinCommand{"webview_toggle_devtools", webview_toggle_devtools},
};

}  // namespace

std::span<const BuiltinCommand> webview() {
  return kCommands;
}

}  // namespace framework::commands
