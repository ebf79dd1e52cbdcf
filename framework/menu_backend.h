// What a backend provides to show menus and tray icons: a window's menu bar, a context menu, and
// icons in the desktop's tray. Not for application code.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/menu_model.h"
#include "framework/window.h"

namespace framework {

// Logical pixels from the top left of the window's webview.
struct MenuPoint {
  double x = 0;
  double y = 0;
};

// Everything a tray icon shows.
struct TrayIconState {
  std::string id{};
  std::shared_ptr<const IconPixels> icon{};
  std::string tooltip{};
  std::string title{};
  std::shared_ptr<MenuNode> menu{};
  bool visible = true;
  // The menu opens on a left click (the click is then not reported).
  bool menu_on_left_click = true;
};

// What the desktop reports of a user's use of a tray icon; screen coordinates where it gives any.
struct TrayEvent {
  enum class Kind { click, middle_click, context_menu, scroll };
  Kind kind = Kind::click;
  int x = 0;
  int y = 0;
  int delta = 0;              // scroll
  std::string orientation{};  // scroll: "vertical" or "horizontal"
};

// One icon in the tray; it leaves the tray when this is destroyed.
class TrayIconBackend {
 public:
  virtual ~TrayIconBackend() = default;
  virtual void update(const TrayIconState& state) = 0;
};

class MenuBackend {
 public:
  virtual ~MenuBackend() = default;

  // Shows the menu's items as the window's menu bar; nullptr takes the bar away. The bar follows
  // every later change of the menu until it is replaced or the menu is closed.
  virtual Status set_window_menu(const Window& window, std::shared_ptr<MenuNode> menu) = 0;
  // Opens the menu as a context menu over the window's webview, at the point or else under the
  // pointer.
  virtual Status popup(const Window& window, std::shared_ptr<MenuNode> menu,
                       std::optional<MenuPoint> at) = 0;
  // Puts an icon into the tray; `on_event` runs for each click the desktop reports.
  virtual std::expected<std::unique_ptr<TrayIconBackend>, std::string> create_tray_icon(
      const TrayIconState& state, std::function<void(const TrayEvent&)> on_event) = 0;
};

}  // namespace framework
