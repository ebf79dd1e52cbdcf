// Menus as the framework keeps them, apart from any toolkit: a tree of nodes (menus, submenus and
// their items) that views (a window's menu bar, a context menu, a tray icon's exported menu) show
// and follow. Nodes are shared between threads; every node of every tree is guarded by one lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/window.h"

namespace framework {

enum class MenuKind { menu, submenu, text, check, icon, separator, predefined };

// The standard editing actions of the default menu, carried out on the webview that shows it.
enum class PredefinedAction { undo, redo, cut, copy, paste, select_all };

// Bounds on what a page can build.
inline constexpr std::size_t kMaxMenuDepth = 8;         // submenus inside submenus
inline constexpr std::size_t kMaxMenuChildren = 200;    // items of one menu
inline constexpr std::size_t kMaxMenuTextBytes = 1000;  // an item's text or id
inline constexpr std::uint32_t kMaxIconSide = 512;      // pixels of an icon's width or height

// A key combination: modifiers and one key, named as a page writes it ("Ctrl+Shift+S", "F5",
// "CmdOrCtrl+Q"; "Cmd", "Command", "Meta" and "Super" are the same modifier; case is ignored).
struct Accelerator {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  // One of A-Z, 0-9, F1-F24, or a named key (Enter, Escape, Tab, Space, Backspace, Delete, Insert,
  // Home, End, PageUp, PageDown, Up, Down, Left, Right, Plus, Minus, Comma, Period).
  std::string key;

  bool operator==(const Accelerator&) const = default;
};

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);
// The canonical form: "Ctrl+Shift+S".
std::string accelerator_text(const Accelerator& accelerator);

// Pixels of an icon: RGBA, four bytes per pixel, rows top to bottom.
struct IconPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};
// Checks the size and the pixel count.
std::expected<std::shared_ptr<const IconPixels>, std::string> make_icon(
    std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba);

class MenuNode;

// A copy of a node and everything below it, as a view draws it.
struct MenuSnapshot {
  std::int32_t serial = 0;
  MenuKind kind = MenuKind::text;
  std::string id{};
  std::string text{};
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator{};
  std::shared_ptr<const IconPixels> icon{};
  std::optional<PredefinedAction> action{};
  std::vector<MenuSnapshot> children{};
  std::weak_ptr<MenuNode> node{};
};

// What a node is made with.
struct MenuFields {
  MenuKind kind = MenuKind::text;
  std::string id{};
  std::string text{};
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator{};
  std::shared_ptr<const IconPixels> icon{};
  std::optional<PredefinedAction> action{};
};

using MenuWatchId = std::uint64_t;

class MenuNode : public std::enable_shared_from_this<MenuNode> {
 public:
  // Checks the texts' sizes. Every node gets a serial number of its own, unique in the process.
  static std::expected<std::shared_ptr<MenuNode>, std::string> make(MenuFields fields);
  ~MenuNode();
  MenuNode(const MenuNode&) = delete;
  MenuNode& operator=(const MenuNode&) = delete;

  MenuKind kind() const { return kind_; }
  std::int32_t serial() const { return serial_; }
  bool is_container() const { return kind_ == MenuKind::menu || kind_ == MenuKind::submenu; }

  // A number the owner of the node gives it (the resource id), reported with its activations.
  void set_tag(std::uint64_t tag);
  std::uint64_t tag() const;

  std::string id() const;
  std::string text() const;
  bool enabled() const;
  bool checked() const;
  std::optional<Accelerator> accelerator() const;
  std::shared_ptr<const IconPixels> icon() const;
  bool closed() const;

  // Changes that do not fit the kind fail with a text that says so (a separator has no text, only a
  // check item is checked, only an icon item has an icon).
  Status set_text(std::string text);
  Status set_enabled(bool enabled);
  Status set_checked(bool checked);
  Status set_accelerator(std::optional<Accelerator> accelerator);
  Status set_icon(std::shared_ptr<const IconPixels> icon);

  // Puts the item into this menu at `position` (at most the number of items). Fails for a node that
  // is not a menu, an item that is in a menu already, a menu that would hold itself, a full menu
  // and a nesting deeper than kMaxMenuDepth. A menu (not a submenu) is never an item.
  Status insert(std::size_t position, const std::shared_ptr<MenuNode>& item);
  Status append(const std::shared_ptr<MenuNode>& item);
  // Takes the item out of this menu; fails when it is not one of its items.
  Status remove(const std::shared_ptr<MenuNode>& item);
  // Takes out the item at `position`; nullptr when there is none.
  std::shared_ptr<MenuNode> remove_at(std::size_t position);
  std::vector<std::shared_ptr<MenuNode>> items() const;
  // The first node below this one (depth first) with this id.
  std::shared_ptr<MenuNode> find(std::string_view id) const;
  // The node below this one (or this one) with this serial number.
  std::shared_ptr<MenuNode> find_serial(std::int32_t serial) const;
  std::shared_ptr<MenuNode> parent() const;

  MenuSnapshot snapshot() const;

  // Runs after every change of this node or of anything below it, on the changing thread, without
  // the lock held. Watchers of a closed node hear of its closing once more, then no more.
  MenuWatchId watch(std::function<void()> changed);
  void unwatch(MenuWatchId id);

  // What runs when a user activates the item (after a check item's state has turned).
  void set_on_activated(std::function<void(MenuNode&)> activated);
  // A user chose the item in a view: a check item turns its state, then the activation runs. Does
  // nothing for a closed or disabled item, a separator or a menu.
  void activate();

  // The node is gone for good: it leaves the menu that holds it, and views let it go.
  void close();

 private:
  explicit MenuNode(MenuFields fields);
  // Calls the watchers of this node and of every menu above it.
  void changed();
  std::size_t depth_below_locked() const;
  std::size_t depth_above_locked() const;
  void snapshot_locked(MenuSnapshot& into) const;

  const MenuKind kind_;
  const std::int32_t serial_;
  std::uint64_t tag_ = 0;
  std::string id_;
  std::string text_;
  bool enabled_;
  bool checked_;
  std::optional<Accelerator> accelerator_;
  std::shared_ptr<const IconPixels> icon_;
  std::optional<PredefinedAction> action_;
  bool closed_ = false;
  std::weak_ptr<MenuNode> parent_;
  std::vector<std::shared_ptr<MenuNode>> items_;
  MenuWatchId next_watch_ = 1;
  std::map<MenuWatchId, std::shared_ptr<std::function<void()>>> watchers_;
  std::shared_ptr<std::function<void(MenuNode&)>> on_activated_;
};

// The default menu: an "Edit" submenu with the standard editing actions.
std::shared_ptr<MenuNode> make_default_menu();

std::string_view menu_kind_name(MenuKind kind);
std::string_view predefined_action_name(PredefinedAction action);

}  // namespace framework
