// The window commands: orvik_window_ctl shapes the calling window, orvik_open_window opens (or
// brings forward) a further window on a page of the panel host.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "framework/window.h"

namespace shell {

inline constexpr std::string_view kDefaultFurtherWindowLabel = "orvik-game";
inline constexpr std::size_t kMaxWindowLabelLength = 48;
// orvik_open_window opens no window while this many are open, the main window included.
inline constexpr std::size_t kMaxOpenWindows = 32;

// The allowed range of a window size and the size taken when none is given.
struct SizeLimits {
  framework::Size fallback;
  framework::Size min;
  framework::Size max;
};

inline constexpr SizeLimits kWindowCtlSizeLimits{{1280, 800}, {320, 240}, {7680, 4320}};
inline constexpr SizeLimits kFurtherWindowSizeLimits{{1280, 800}, {480, 360}, {7680, 4320}};

// The given width and height, or the fallback for one not given, each clamped into the range.
framework::Size clamp_window_size(std::optional<double> width, std::optional<double> height,
                                  const SizeLimits& limits);

// The label of a further window: the ASCII letters, digits, "-" and "_" of label in their order,
// at most 48 of them; kDefaultFurtherWindowLabel when label is absent or keeps nothing.
std::string further_window_label(std::optional<std::string_view> label);

// Runs op ("size", "close", "front", "framed", "frameless", "maximize", "fullscreen") on window;
// width and height are used only by "size". Any other op fails with
// "orvik_window_ctl: unknown op".
std::expected<void, std::string> orvik_window_ctl(const framework::Window& window,
                                                  std::string_view op, std::optional<double> width,
                                                  std::optional<double> height);

struct OpenWindowRequest {
  std::string url;
  std::optional<double> width;
  std::optional<double> height;
  std::optional<std::string> label;
  std::optional<std::string> title;
};

// Opens a window on an https address of the panel host, its init script the further-window
// script with the panel address and bridge_text; a window that already has the label is shown and
// focused instead, and keeps its page. With kMaxOpenWindows open it fails with
// "orvik_open_window: too many windows".
std::expected<void, std::string> orvik_open_window(const framework::App& app,
                                                   const OpenWindowRequest& request,
                                                   std::string_view bridge_text);

}  // namespace shell
