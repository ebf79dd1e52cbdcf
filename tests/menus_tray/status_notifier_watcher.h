// A small StatusNotifierWatcher and host for tests: owns org.kde.StatusNotifierWatcher on a bus,
// takes registrations, reads each item's properties and menu whenever the item says they changed,
// and can click the item and its menu entries as a tray would. Everything is asynchronous, on the
// thread-default main context of the thread that starts it.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sni_test {

struct MenuEntry {
  int id = 0;
  std::string type;  // "standard" or "separator"
  std::string label;
  bool enabled = true;
  std::string toggle_type;
  int toggle_state = -1;
  std::vector<std::string> shortcut;
  bool has_icon = false;
  std::vector<MenuEntry> children;
};

struct WatchedItem {
  std::string service;
  std::string id;
  std::string title;
  std::string tooltip;
  std::string status;
  bool item_is_menu = false;
  std::string menu_path;
  int icon_width = 0;
  int icon_height = 0;
  std::vector<unsigned char> icon_argb;
  unsigned revision = 0;
  MenuEntry menu;
  int reads = 0;  // completed reads of properties and menu
};

class Watcher {
 public:
  // "registered", "changed" (after every completed read) or "unregistered".
  using Report = std::function<void(const std::string& what, const WatchedItem& item)>;

  // Connects to the bus at the address and asks for the watcher's name.
  explicit Watcher(const std::string& bus_address, Report report = {});
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  bool owns_name() const { return owns_name_; }
  const std::map<std::string, WatchedItem>& items() const { return items_; }

  // As a tray does on a user's action; the service is an item's bus name.
  void call_item(const std::string& service, const std::string& method, int x, int y);
  void scroll(const std::string& service, int delta, const std::string& orientation);
  // A click on a menu entry ("clicked" event).
  void click_entry(const std::string& service, int entry_id);
  // The id of the first entry with this label, depth first; 0 when there is none.
  static int entry_with_label(const MenuEntry& menu, const std::string& label);

  struct Internals;

 private:
  void register_item(const std::string& sender, const std::string& argument);
  void read(const std::string& service);
  void drop(const std::string& service);

  GDBusConnection* bus_ = nullptr;
  guint owner_ = 0;
  guint object_ = 0;
  bool owns_name_ = false;
  Report report_;
  std::map<std::string, WatchedItem> items_;
  std::map<std::string, guint> name_watches_;
  std::map<std::string, guint> signal_subscriptions_;
  std::shared_ptr<Watcher*> self_;
};

}  // namespace sni_test
