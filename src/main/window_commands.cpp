#include "src/main/window_commands.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

#include "build_settings.h"
#include "core/url/url.h"
#include "src/main/init_script.h"
#include "src/main/start_address.h"

namespace shell {
namespace {

constexpr std::string_view kUnknownOp = "orvik_window_ctl: unknown op";
constexpr std::string_view kNoPanelAddress = "orvik_open_window: no panel address";
constexpr std::string_view kBadAddress = "orvik_open_window: bad address";
constexpr std::string_view kForeignHost = "orvik_open_window: foreign host refused";
constexpr std::string_view kTooManyWindows = "orvik_open_window: too many windows";

double clamp_one(std::optional<double> given, double fallback, double low, double high) {
  return std::min(std::max(given.value_or(fallback), low), high);
}

bool is_label_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

std::expected<void, std::string> resize_and_center(const framework::Window& window,
                                                   framework::Size size) {
  std::ignore = window.set_fullscreen(false);
  std::ignore = window.unmaximize();
  if (auto resized = window.set_inner_size(size); !resized) {
    return resized;
  }
  std::ignore = window.center();
  return {};
}

// The labels of the windows that orvik_open_window is making. They count with the windows made, so
// that calls at the same time cannot each find room for one more window.
class WindowOpenings {
 public:
  // Takes the place of a window with this label, unless the windows made and being made are
  // already kMaxOpenWindows (a label among them takes no further place).
  bool reserve(const framework::App& app, const std::string& label) {
    std::lock_guard lock(state_->mutex);
    std::set<std::string> labels(state_->opening.begin(), state_->opening.end());
    for (const framework::Window& window : app.windows()) {
      labels.insert(window.label());
    }
    if (!labels.contains(label) && labels.size() >= kMaxOpenWindows) {
      return false;
    }
    state_->opening.insert(label);
    return true;
  }
  // The window is made, or failed to be: the app's own list counts it from now on.
  void release(const std::string& label) {
    std::lock_guard lock(state_->mutex);
    state_->opening.erase(state_->opening.find(label));
  }

 private:
  struct State {
    std::mutex mutex;
    std::multiset<std::string> opening;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

WindowOpenings& openings_of(const framework::App& app) {
  app.manage(WindowOpenings{});  // the first call's stays
  return *app.state<WindowOpenings>();
}

}  // namespace

framework::Size clamp_window_size(std::optional<double> width, std::optional<double> height,
                                  const SizeLimits& limits) {
  return {clamp_one(width, limits.fallback.width, limits.min.width, limits.max.width),
          clamp_one(height, limits.fallback.height, limits.min.height, limits.max.height)};
}

std::string further_window_label(std::optional<std::string_view> label) {
  std::string kept;
  for (char c : label.value_or(std::string_view())) {
    if (kept.size() == kMaxWindowLabelLength) {
      break;
    }
    if (is_label_character(c)) {
      kept += c;
    }
  }
  return kept.empty() ? std::string(kDefaultFurtherWindowLabel) : kept;
}

std::expected<void, std::string> orvik_window_ctl(const framework::Window& window,
                                                  std::string_view op, std::optional<double> width,
                                                  std::optional<double> height) {
  if (op == "size") {
    return resize_and_center(window, clamp_window_size(width, height, kWindowCtlSizeLimits));
  }
  if (op == "close") {
    return window.close();
  }
  if (op == "front") {
    std::ignore = window.show();
    return window.focus();
  }
  if (op == "framed") {
    return window.set_decorations(true);
  }
  if (op == "frameless") {
    return window.set_decorations(false);
  }
  if (op == "maximize") {
    return window.maximize();
  }
  if (op == "fullscreen") {
    return window.set_fullscreen(true);
  }
  return std::unexpected(std::string(kUnknownOp));
}

std::expected<void, std::string> orvik_open_window(const framework::App& app,
                                                   const OpenWindowRequest& request,
                                                   std::string_view bridge_text) {
  auto panel = core::url::parse(PANEL_ADDRESS);
  if (!panel) {
    return std::unexpected(std::string(kNoPanelAddress));
  }
  auto url = core::url::parse(request.url);
  if (!url) {
    return std::unexpected(std::string(kBadAddress));
  }
  if (!is_panel_host_url(*url, *panel)) {
    return std::unexpected(std::string(kForeignHost));
  }
  std::string label = further_window_label(request.label);
  if (auto existing = app.window(label)) {
    std::ignore = existing->show();
    std::ignore = existing->focus();
    return {};
  }
  // Each window has an engine process of its own: a page opening windows without end would take
  // all the memory there is.
  WindowOpenings& openings = openings_of(app);
  if (!openings.reserve(app, label)) {
    return std::unexpected(std::string(kTooManyWindows));
  }
  framework::WindowOptions options;
  options.label = label;
  options.url = url->href();
  options.title = request.title.value_or(std::string(build_settings::kMakerNameFa));
  options.inner_size = clamp_window_size(request.width, request.height, kFurtherWindowSizeLimits);
  options.focused = true;
  options.visible = true;
  options.init_script = further_window_init_script(panel->href(), bridge_text);
  auto created = app.create_window(std::move(options));
  openings.release(label);
  if (!created) {
    return std::unexpected(std::move(created.error()));
  }
  std::ignore = created->focus();
  return {};
}

}  // namespace shell
