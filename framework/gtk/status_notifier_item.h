// A tray icon as a freedesktop StatusNotifierItem on the session bus, with its menu exported under
// com.canonical.dbusmenu. It registers with the StatusNotifierWatcher whenever one is on the bus.
// Used on the thread whose main context serves the bus connection's calls.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/menu_backend.h"

namespace framework::gtk {

inline constexpr const char* kItemPath = "/StatusNotifierItem";
inline constexpr const char* kMenuPath = "/MenuBar";

class StatusNotifierItem final : public TrayIconBackend {
 public:
  // Opens a connection of its own to the bus at the address, takes a bus name of its own there
  // ("org.kde.StatusNotifierItem-PID-N") and serves the item under it.
  static std::expected<std::unique_ptr<StatusNotifierItem>, std::string> create(
      const std::string& bus_address, std::string_view app_id, const TrayIconState& state,
      std::function<void(const TrayEvent&)> on_event);
  // Leaves the bus (closes its connection): the watcher sees the name go and drops the item.
  ~StatusNotifierItem() override;

  void update(const TrayIconState& state) override;
  const std::string& bus_name() const;

  struct Served;

 private:
  explicit StatusNotifierItem(std::shared_ptr<Served> served);
  std::shared_ptr<Served> served_;
};

}  // namespace framework::gtk
