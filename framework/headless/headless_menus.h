// Menus and tray icons of the headless backend: records of what would be shown, for tests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/menu_backend.h"

namespace framework::headless {

struct PopupRecord {
  std::string label;
  MenuSnapshot menu;
  std::optional<MenuPoint> at;
};

struct TrayRecord {
  std::uint64_t serial = 0;  // one per icon put into the tray
  TrayIconState state;
};

class Menus final : public MenuBackend {
 public:
  Status set_window_menu(const Window& window, std::shared_ptr<MenuNode> menu) override;
  Status popup(const Window& window, std::shared_ptr<MenuNode> menu,
               std::optional<MenuPoint> at) override;
  std::expected<std::unique_ptr<TrayIconBackend>, std::string> create_tray_icon(
      const TrayIconState& state, std::function<void(const TrayEvent&)> on_event) override;

  // The menu shown as the window's menu bar; nullptr when none (or it was closed).
  std::shared_ptr<MenuNode> window_menu(std::string_view label) const;
  // Every context menu opened, in order.
  std::vector<PopupRecord> popups() const;
  // The icons now in the tray, in the order they were put there.
  std::vector<TrayRecord> tray_icons() const;
  // The desktop reports a click on the icon; false when it is not in the tray.
  bool send_tray_event(std::uint64_t serial, const TrayEvent& event);
  // From now on putting an icon into the tray fails with `error`; an empty error heals it.
  void fail_tray(std::string error);

  struct Tray;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<MenuNode>, std::less<>> bars_;
  std::vector<PopupRecord> popups_;
  std::map<std::uint64_t, std::shared_ptr<Tray>> trays_;
  std::uint64_t next_tray_ = 1;
  std::string tray_failure_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace framework::headless
