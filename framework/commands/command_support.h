// What several command groups share: the window a call names, and the JSON forms of read-outs.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "framework/invoke.h"
#include "framework/json.h"
#include "framework/window.h"

namespace framework::commands {

using Result = std::expected<Json, std::string>;

// The window named by the optional argument `label`, else the calling window.
std::expected<Window, std::string> target_window(const Invoke& call);
std::string no_window_error(std::string_view label);

// {"x", "y"}, {"width", "height"}, and a monitor: {"name", "position", "size", "workArea":
// {"position", "size"}, "scaleFactor"}; an absent monitor is null.
Json to_json(PixelPoint point);
Json to_json(PixelSize size);
Json to_json(const Monitor& monitor);
Json to_json(const std::optional<Monitor>& monitor);

}  // namespace framework::commands
