// Read-outs of windows and monitors, and the maximize toggle: the one window change open to pages.
// Every window command takes an optional `label` (another window); without it, the calling window.
#include <array>

#include "framework/args.h"
#include "framework/commands/builtin_commands.h"
#include "framework/commands/command_support.h"

namespace framework::commands {
namespace {

// The JSON form of a state field.
Json to_json_value(bool value) {
  // The overload is chosen by a field's declared type, so a WindowState field of a new type needs
  // an overload here. An int field, for instance, would not compile, being equally close to bool
  // and double.
  return value;
}
Json to_json_value(PixelPoint value) {
  return to_json(value);
}
Json to_json_value(PixelSize value) {
  return to_json(value);
}
Json to_json_value(double value) {
  return value;
}
Json to_json_value(const std::string& value) {
  return value;
}
Json to_json_value(const std::optional<Monitor>& value) {
  return to_json(value);
}

// The answer of `read` from the state of the target window.
template <class F>
Result from_state(const Invoke& call, F read) {
  // `read` runs only once both the window and its state were obtained. Either failure goes back to
  // the page unchanged, so `read` needs no error path and cannot report an error itself.
  auto window = target_window(call);
  if (!window) {
    return std::unexpected(std::move(window.error()));
  }
  auto state = window->state();
  if (!state) {
    return std::unexpected(std::move(state.error()));
  }
  // The JSON value is built while the local state still exists, so `read` may return something
  // that points into it.
  return Json(read(*state));
}

// One handler per field of the window state.
template <auto Field>
Result state_field(const Invoke& call) {
  // Field is a template argument, not a captured value, so each instantiation is a plain function
  // whose address fits a row of kCommands.
  return from_state(call, [](const WindowState& state) { return to_json_value(state.*Field); });
}

Result window_list(const Invoke& call) {
  // Starting from an explicit array makes the answer [] rather than null when there are no
  // windows.
  Json labels = Json::array();
  for (const Window& window : call.app.windows()) {
    labels.push_back(window.label());
  }
  return labels;
}

// Gives the boolean as a word: a state with dark set answers "dark", otherwise "light".
Result window_theme(const Invoke& call) {
  return from_state(call, [](const WindowState& state) { return state.dark ? "dark" : "light"; });
}

// Does not go through from_state, because a state that was read successfully can still lead to an
// error here, and `read` has no way to return one.
Result window_native_id(const Invoke& call) {
  auto window = target_window(call);
  if (!window) {
    return std::unexpected(std::move(window.error()));
  }
  auto state = window->state();
  if (!state) {
    return std::unexpected(std::move(state.error()));
  }
  // Zero stands for no X11 window. It becomes an error so that a page never receives 0 as if it
  // were a usable id.
  if (state->native_window == 0) {
    return std::unexpected("the window `" + window->label() + "` has no X11 window");
  }
  return Json(state->native_window);
}

// Written out in full for the same reason as window_native_id: a missing display name is an error,
// not an answer.
Result window_native_display(const Invoke& call) {
  auto window = target_window(call);
  if (!window) {
    return std::unexpected(std::move(window.error()));
  }
  auto state = window->state();
  if (!state) {
    return std::unexpected(std::move(state.error()));
  }
  if (state->native_display.empty()) {
    return std::unexpected("the window `" + window->label() + "` is not on an X11 display");
  }
  return Json(state->native_display);
}

// Asks the application, not a window, so a `label` argument has no effect here.
Result window_primary_monitor(const Invoke& call) {
  return to_json(call.app.primary_monitor());
}

Result window_available_monitors(const Invoke& call) {
  Json all = Json::array();
  for (const Monitor& monitor : call.app.monitors()) {
    all.push_back(to_json(monitor));
  }
  return all;
}

// The monitor that holds the point {x, y} (physical pixels on the screen), null when none does.
Result window_monitor_from_point(const Invoke& call) {
  // Coordinates are read as floating point, so fractions are accepted. x is checked first: when
  // both are bad, only the error for x is reported.
  auto x = args::f64(call, "x");
  if (!x) {
    return std::unexpected(std::move(x.error()));
  }
  auto y = args::f64(call, "y");
  if (!y) {
    return std::unexpected(std::move(y.error()));
  }
  for (const Monitor& monitor : call.app.monitors()) {
    // The left and top edges belong to a monitor, the right and bottom edges do not, so neighbours
    // never both claim a point. With one monitor at x 0, 1920 wide, and the next at x 1920, a
    // point at 1919.5 is on the first and 1920 on the second. Where monitors overlap, the first in
    // the list wins.
    if (*x >= monitor.position.x && *y >= monitor.position.y &&
        *x < monitor.position.x + monitor.size.width &&
        *y < monitor.position.y + monitor.size.height) {
      return to_json(monitor);
    }
  }
  return Json(nullptr);
}

// Unlike the monitor read-outs, this one can fail, and the application's error is passed on to the
// page.
Result window_cursor_position(const Invoke& call) {
  auto position = call.app.cursor_position();
  if (!position) {
    return std::unexpected(std::move(position.error()));
  }
  return to_json(*position);
}

// Maximises the window, or restores it when it is maximised.
Result window_toggle_maximize(const Invoke& call) {
  auto window = target_window(call);
  if (!window) {
    return std::unexpected(std::move(window.error()));
  }
  auto state = window->state();
  if (!state) {
    return std::unexpected(std::move(state.error()));
  }
  // The direction comes from the state read just above, not from a remembered flag, so it also
  // follows changes made outside this command.
  auto changed = state->maximized ? window->unmaximize() : window->maximize();
  if (!changed) {
    return std::unexpected(std::move(changed.error()));
  }
  return Json(nullptr);
}

// The array's length is deduced from the rows. A command that only reads one field needs no
// function of its own, just a state_field row naming the member.
constexpr std::array kCommands = {
    BuiltinCommand{"window_list", window_list},
    BuiltinCommand{"window_title", state_field<&WindowState::title>},
    BuiltinCommand{"window_theme", window_theme},
    BuiltinCommand{"window_inner_size", state_field<&WindowState::inner_size>},
    BuiltinCommand{"window_outer_size", state_field<&WindowState::outer_size>},
    BuiltinCommand{"window_inner_position", state_field<&WindowState::inner_position>},
    BuiltinCommand{"window_outer_position", state_field<&WindowState::outer_position>},
    BuiltinCommand{"window_scale_factor", state_field<&WindowState::scale_factor>},
    BuiltinCommand{"window_current_monitor", state_field<&WindowState::monitor>},
    BuiltinCommand{"window_primary_monitor", window_primary_monitor},
    BuiltinCommand{"window_available_monitors", window_available_monitors},
    BuiltinCommand{"window_monitor_from_point", window_monitor_from_point},
    BuiltinCommand{"window_cursor_position", window_cursor_position},
    BuiltinCommand{"window_is_fullscreen", state_field<&WindowState::fullscreen>},
    BuiltinCommand{"window_is_minimized", state_field<&WindowState::minimized>},
    BuiltinCommand{"window_is_maximized", state_field<&WindowState::maximized>},
    BuiltinCommand{"window_is_focused", state_field<&WindowState::focused>},
    BuiltinCommand{"window_is_decorated", state_field<&WindowState::decorated>},
    BuiltinCommand{"window_is_resizable", state_field<&WindowState::resizable>},
    BuiltinCommand{"window_is_maximizable", state_field<&WindowState::maximizable>},
    BuiltinCommand{"window_is_minimizable", state_field<&WindowState::minimizable>},
    BuiltinCommand{"window_is_closable", state_field<&WindowState::closable>},
    BuiltinCommand{"window_is_visible", state_field<&WindowState::visible>},
    BuiltinCommand{"window_is_enabled", state_field<&WindowState::enabled>},
    BuiltinCommand{"window_is_always_on_top", state_field<&WindowState::always_on_top>},
    BuiltinCommand{"window_native_id", window_native_id},
    BuiltinCommand{"window_native_display", window_native_display},
    BuiltinCommand{"window_toggle_maximize", window_toggle_maximize},
};
// Adding or removing a row stops the build until this number is changed too.
static_assert(kCommands.size() == 28);

}  // namespace

// The span refers to an array with static storage, so callers may keep it for the life of the
// program.
std::span<const BuiltinCommand> window() {
  return kCommands;
}

}  // namespace framework::commands
