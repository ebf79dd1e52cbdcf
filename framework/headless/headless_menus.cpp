/*
 * Keeps an app's menu bars, popups and tray icons in memory, where tests can read them and send
 * tray events. Menus holds the maps and the mutex that guards them; a tray icon given to the app
 * knows its entry by serial and removes it when destroyed.
 */
#include "framework/headless/headless_menus.h"

namespace framework::headless {

struct Menus::Tray {
  TrayIconState state;
  std::function<void(const TrayEvent&)> on_event;
};

namespace {

class HeadlessTrayIcon final : public TrayIconBackend {
 public:
  HeadlessTrayIcon(std::weak_ptr<bool> alive, std::mutex& mutex,
                   std::map<std::uint64_t, std::shared_ptr<Menus::Tray>>& trays,
                   std::uint64_t serial)
      : alive_(std::move(alive)), mutex_(mutex), trays_(trays), serial_(serial) {}
  ~HeadlessTrayIcon() override {
    // Once the flag has expired, mutex_ and trays_ may refer to destroyed objects, so neither is
    // touched.
    if (alive_.lock()) {
      std::lock_guard lock(mutex_);
      trays_.erase(serial_);
    }
  }
  void update(const TrayIconState& state) override {
    if (alive_.lock()) {
      std::lock_guard lock(mutex_);
      if (auto found = trays_.find(serial_); found != trays_.end()) {
        found->second->state = state;
      }
    }
  }

 private:
  std::weak_ptr<bool> alive_;
  std::mutex& mutex_;
  std::map<std::uint64_t, std::shared_ptr<Menus::Tray>>& trays_;
  std::uint64_t serial_;
};

}  // namespace

Status Menus::set_window_menu(const Window& window, std::shared_ptr<MenuNode> menu) {
  // Called only for its status, which is an error for a closed window, and before the mutex is
  // taken.
  if (auto open = window.with_webview([](NativeWebview) {}); !open) {
    return open;
  }
  std::lock_guard lock(mutex_);
  // A null menu takes the bar away; having none to remove is not an error.
  if (menu) {
    bars_.insert_or_assign(window.label(), std::move(menu));
  } else if (auto found = bars_.find(window.label()); found != bars_.end()) {
    bars_.erase(found);
  }
  return {};
}

Status Menus::popup(const Window& window, std::shared_ptr<MenuNode> menu,
                    std::optional<MenuPoint> at) {
  if (auto open = window.with_webview([](NativeWebview) {}); !open) {
    return open;
  }
  std::lock_guard lock(mutex_);
  // The menu is dereferenced, so unlike in set_window_menu it must not be null.
  popups_.push_back({window.label(), menu->snapshot(), at});
  return {};
}

std::expected<std::unique_ptr<TrayIconBackend>, std::string> Menus::create_tray_icon(
    const TrayIconState& state, std::function<void(const TrayEvent&)> on_event) {
  std::lock_guard lock(mutex_);
  // Stays in force for later icons until fail_tray is given an empty string.
  if (!tray_failure_.empty()) {
    return std::unexpected(tray_failure_);
  }
  std::uint64_t serial = next_tray_++;
  trays_.emplace(serial, std::make_shared<Tray>(Tray{state, std::move(on_event)}));
  return std::make_unique<HeadlessTrayIcon>(alive_, mutex_, trays_, serial);
}

std::shared_ptr<MenuNode> Menus::window_menu(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto found = bars_.find(label);
  // A closed menu may still be in the map but is reported as none.
  if (found == bars_.end() || found->second->closed()) {
    return nullptr;
  }
  return found->second;
}

std::vector<PopupRecord> Menus::popups() const {
  std::lock_guard lock(mutex_);
  return popups_;
}

std::vector<TrayRecord> Menus::tray_icons() const {
  std::lock_guard lock(mutex_);
  std::vector<TrayRecord> icons;
  for (auto& [serial, tray] : trays_) {
    icons.push_back({serial, tray->state});
  }
  return icons;
}

bool Menus::send_tray_event(std::uint64_t serial, const TrayEvent& event) {
  // Sharing the entry keeps it and its callable alive while the callable runs without the mutex.
  // The callable may therefore destroy its own icon, whose destructor locks the same mutex and
  // erases the entry.
  std::shared_ptr<Tray> tray;
  {
    std::lock_guard lock(mutex_);
    auto found = trays_.find(serial);
    if (found == trays_.end()) {
      return false;
    }
    tray = found->second;
  }
  if (tray->on_event) {
    tray->on_event(event);
  }
  // True means that the icon exists, even if it has no callable to run.
  return true;
}

void Menus::fail_tray(std::string error) {
  std::lock_guard lock(mutex_);
  tray_failure_ = std::move(error);
}

}  // namespace framework::headless
