/*
 * Resolves the window that a command acts on and turns points, sizes and monitors into JSON.
 */
#include "framework/commands/command_support.h"

#include "framework/args.h"

namespace framework::commands {

std::string no_window_error(std::string_view label) {
  return "there is no window with the label `" + std::string(label) + "`";
}

std::expected<Window, std::string> target_window(const Invoke& call) {
  auto label = args::optional_text(call, "label");
  if (!label) {
    return std::unexpected(std::move(label.error()));
  }
  // Two layers are unpacked here: the outer one failed above on a malformed argument, and the
  // inner one is empty for a missing key or null, which selects the calling window.
  if (!*label) {
    return call.window;
  }
  // A label that names no window is an error and does not fall back to the calling window.
  if (auto window = call.app.window(**label)) {
    return *window;
  }
  return std::unexpected(no_window_error(**label));
}

Json to_json(PixelPoint point) {
  return Json{{"x", point.x}, {"y", point.y}};
}

Json to_json(PixelSize size) {
  return Json{{"width", size.width}, {"height", size.height}};
}

Json to_json(const Monitor& monitor) {
  return Json{
      {"name", monitor.name},
      {"position", to_json(monitor.position)},
      {"size", to_json(monitor.size)},
      {"workArea",
       {{"position", to_json(monitor.work_position)}, {"size", to_json(monitor.work_size)}}},
      {"scaleFactor", monitor.scale_factor}};
}

Json to_json(const std::optional<Monitor>& monitor) {
  return monitor ? to_json(*monitor) : Json(nullptr);
}

}  // namespace framework::commands
