// Menus and tray icons of the GTK backend: GtkMenuBar above a window's webview, GtkMenu popped up
// over it, and tray icons as StatusNotifierItems on the session bus.
#pragma once

#include <memory>
#include <string>

#include "framework/menu_backend.h"

namespace framework::gtk {

class GtkMenuBackend final : public MenuBackend {
 public:
  // The identifier names the tray icons on the bus.
  explicit GtkMenuBackend(std::string app_id);
  ~GtkMenuBackend() override;

  Status set_window_menu(const Window& window, std::shared_ptr<MenuNode> menu) override;
  Status popup(const Window& window, std::shared_ptr<MenuNode> menu,
               std::optional<MenuPoint> at) override;
  std::expected<std::unique_ptr<TrayIconBackend>, std::string> create_tray_icon(
      const TrayIconState& state, std::function<void(const TrayEvent&)> on_event) override;

 private:
  std::string app_id_;
  std::string bus_address_;  // of the session bus, once a tray icon needs it (main thread)
};

}  // namespace framework::gtk
