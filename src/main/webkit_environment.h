// Environment variables that the window mode sets for WebKit (and that started programs inherit).
#pragma once

#include <array>
#include <string_view>

namespace shell {

inline constexpr std::array<std::string_view, 2> kWebkitEnvironmentVariables = {
    "WEBKIT_DISABLE_DMABUF_RENDERER",
    "WEBKIT_DISABLE_COMPOSITING_MODE",
};

// Sets each variable to "1" unless it is set already (to any value, the empty one included).
// A variable that cannot be set is a fatal stop.
void set_webkit_environment();

}  // namespace shell
