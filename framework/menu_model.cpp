/*
 * Keeps menus as trees of shared nodes that can be changed, searched, copied as snapshots and
 * watched. A menu owns its items, and an item points back weakly, so the links form no ownership
 * cycle. One mutex guards all trees; it is not recursive, so methods ending in _locked expect it
 * held, and methods that take it must not be called under it. A change is made under the lock,
 * then changed() runs the watchers of the node and of the menus above it with the lock released,
 * so they may call back into the tree.
 */
#include "framework/menu_model.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <mutex>

namespace framework {
namespace {

// One lock for every node: items move between menus, and a change walks up through its menus.
std::mutex& tree_mutex() {
  // Made on first use, so it is ready even for a node built during static initialization.
  static std::mutex mutex;
  return mutex;
}

// Atomic because nodes are made without the tree lock.
std::atomic<std::int32_t> next_serial{1};

constexpr std::array<std::string_view, 19> kNamedKeys = {
    "Enter", "Escape", "Tab",    "Space",    "Backspace", "Delete", "Insert",
    "Home",  "End",    "PageUp", "PageDown", "Up",        "Down",   "Left",
    "Right", "Plus",   "Minus",  "Comma",    "Period",
};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// The key's canonical name, nullopt for a key outside the list.
std::optional<std::string> canonical_key(std::string_view key) {
  // A single letter or digit is its own name in upper case: "s" gives "S".
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
  }
  std::string wanted = lower(key);
  // F1 to F24 in either case; "f05" and "f25" are refused. No named key of two or three letters
  // starts with f, so a failed match can end here.
  if (wanted.size() >= 2 && wanted.size() <= 3 && wanted[0] == 'f') {
    int number = 0;
    for (std::size_t i = 1; i < wanted.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(wanted[i]))) {
        return std::nullopt;
      }
      number = number * 10 + (wanted[i] - '0');
    }
    if (number >= 1 && number <= 24 && wanted[1] != '0') {
      return "F" + std::to_string(number);
    }
    return std::nullopt;
  }
  for (std::string_view name : kNamedKeys) {
    if (lower(name) == wanted) {
      return std::string(name);
    }
  }
  return std::nullopt;
}

Status text_fits(std::string_view what, std::string_view text) {
  // The limit counts bytes, so a character outside ASCII uses up more than one.
  if (text.size() > kMaxMenuTextBytes) {
    return std::unexpected(std::string(what) + " is longer than " +
                           std::to_string(kMaxMenuTextBytes) + " bytes");
  }
  return {};
}

bool has_text(MenuKind kind) {
  return kind != MenuKind::separator && kind != MenuKind::menu;
}

}  // namespace

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  auto invalid = [&](std::string_view why) {
    return std::unexpected("invalid accelerator `" + std::string(text) + "`: " + std::string(why));
  };
  if (text.empty() || text.size() > 64) {
    return invalid("expected modifiers and a key such as Ctrl+Shift+S");
  }
  Accelerator accelerator;
  std::size_t start = 0;
  for (;;) {
    // "Ctrl+Shift+S" is read as Ctrl, Shift and, with no plus left, S. Only the last part may be a
    // key: "S+Ctrl" fails with S as an unknown modifier.
    std::size_t plus = text.find('+', start);
    // A last part "+" after a separator is the plus key itself ("Ctrl++").
    if (plus == start && plus + 1 == text.size() && start > 0) {
      plus = std::string_view::npos;
    }
    std::string_view part =
        text.substr(start, plus == std::string_view::npos ? plus : plus - start);
    if (plus == std::string_view::npos) {
      if (!accelerator.key.empty()) {
        return invalid("more than one key");
      }
      auto key = part == "+" ? std::optional<std::string>("Plus") : canonical_key(part);
      if (!key) {
        return invalid("unknown key `" + std::string(part) + "`");
      }
      accelerator.key = *key;
      return accelerator;
    }
    std::string modifier = lower(part);
    // Modifiers only set flags, so their order and repetition make no difference. Note that
    // "cmdorctrl" means ctrl, while "cmd" alone means super.
    if (modifier == "ctrl" || modifier == "control" || modifier == "cmdorctrl" ||
        modifier == "commandorcontrol") {
      accelerator.ctrl = true;
    } else if (modifier == "shift") {
      accelerator.shift = true;
    } else if (modifier == "alt" || modifier == "option") {
      accelerator.alt = true;
    } else if (modifier == "super" || modifier == "meta" || modifier == "cmd" ||
               modifier == "command") {
      accelerator.super = true;
    } else {
      return invalid("unknown modifier `" + std::string(part) + "`");
    }
    // "Ctrl+" has nothing left at this point and is refused. "Ctrl++" has one character left and
    // goes round again as the plus key.
    start = plus + 1;
    if (start >= text.size()) {
      return invalid("no key after the last +");
    }
  }
}

// Writes the modifiers in a fixed order, so "shift+ctrl+s" comes back as "Ctrl+Shift+S". The plus
// key is written by name, as in "Ctrl+Plus", which parse_accelerator() reads back.
std::string accelerator_text(const Accelerator& accelerator) {
  std::string text;
  if (accelerator.ctrl) {
    text += "Ctrl+";
  }
  if (accelerator.alt) {
    text += "Alt+";
  }
  if (accelerator.shift) {
    text += "Shift+";
  }
  if (accelerator.super) {
    text += "Super+";
  }
  return text + accelerator.key;
}

std::expected<std::shared_ptr<const IconPixels>, std::string> make_icon(
    std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba) {
  if (width == 0 || height == 0 || width > kMaxIconSide || height > kMaxIconSide) {
    return std::unexpected("an icon is 1 to " + std::to_string(kMaxIconSide) +
                           " pixels wide and high");
  }
  // Widened to size_t before multiplying. With four bytes for a pixel, a 16 x 16 icon needs
  // exactly 1024.
  if (rgba.size() != std::size_t{width} * height * 4) {
    return std::unexpected("an icon of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels has " + std::to_string(std::size_t{width} * height * 4) +
                           " bytes of RGBA, not " + std::to_string(rgba.size()));
  }
  return std::make_shared<const IconPixels>(IconPixels{width, height, std::move(rgba)});
}

std::expected<std::shared_ptr<MenuNode>, std::string> MenuNode::make(MenuFields fields) {
  if (auto fits = text_fits("the text", fields.text); !fits) {
    return std::unexpected(fits.error());
  }
  if (auto fits = text_fits("the id", fields.id); !fits) {
    return std::unexpected(fits.error());
  }
  // A mark or icon that the kind cannot have is dropped here, so checked() and icon() need not
  // look at the kind.
  if (fields.kind != MenuKind::check) {
    fields.checked = false;
  }
  if (fields.kind != MenuKind::icon) {
    fields.icon.reset();
  }
  // The node has to be owned by a shared pointer from the start, because insert(), find(),
  // snapshot() and close() ask it for one.
  return std::shared_ptr<MenuNode>(new MenuNode(std::move(fields)));
}

MenuNode::MenuNode(MenuFields fields)
    : kind_(fields.kind),
      serial_(next_serial++),
      id_(std::move(fields.id)),
      text_(std::move(fields.text)),
      enabled_(fields.enabled),
      checked_(fields.checked),
      accelerator_(std::move(fields.accelerator)),
      icon_(std::move(fields.icon)),
      action_(fields.action) {}

MenuNode::~MenuNode() = default;

// This setter and the getters after it hold the lock for a single access. The getters return
// copies, which may be out of date as soon as the lock is gone. A new tag is not reported to
// watchers.
void MenuNode::set_tag(std::uint64_t tag) {
  std::lock_guard lock(tree_mutex());
  tag_ = tag;
}
std::uint64_t MenuNode::tag() const {
  std::lock_guard lock(tree_mutex());
  return tag_;
}
std::string MenuNode::id() const {
  std::lock_guard lock(tree_mutex());
  return id_;
}
std::string MenuNode::text() const {
  std::lock_guard lock(tree_mutex());
  return text_;
}
bool MenuNode::enabled() const {
  std::lock_guard lock(tree_mutex());
  return enabled_;
}
bool MenuNode::checked() const {
  std::lock_guard lock(tree_mutex());
  return checked_;
}
std::optional<Accelerator> MenuNode::accelerator() const {
  std::lock_guard lock(tree_mutex());
  return accelerator_;
}
std::shared_ptr<const IconPixels> MenuNode::icon() const {
  std::lock_guard lock(tree_mutex());
  return icon_;
}
bool MenuNode::closed() const {
  std::lock_guard lock(tree_mutex());
  return closed_;
}

Status MenuNode::set_text(std::string text) {
  // The kind is read without the lock, as nothing here changes it after construction.
  if (!has_text(kind_)) {
    return std::unexpected("a " + std::string(menu_kind_name(kind_)) + " has no text");
  }
  if (auto fits = text_fits("the text", text); !fits) {
    return fits;
  }
  {
    std::lock_guard lock(tree_mutex());
    // An equal value returns early, so setting a text again does not make the watchers run.
    if (text_ == text) {
      return {};
    }
    text_ = std::move(text);
  }
  // Has to stay outside the block above: changed() takes the same mutex and would deadlock while
  // the guard is alive.
  changed();
  return {};
}

Status MenuNode::set_enabled(bool enabled) {
  if (kind_ == MenuKind::menu || kind_ == MenuKind::separator) {
    return std::unexpected("a " + std::string(menu_kind_name(kind_)) + " cannot be disabled");
  }
  {
    std::lock_guard lock(tree_mutex());
    if (enabled_ == enabled) {
      return {};
    }
    enabled_ = enabled;
  }
  changed();
  return {};
}

// Sets the mark without running the activation callable; activate() does both.
Status MenuNode::set_checked(bool checked) {
  if (kind_ != MenuKind::check) {
    return std::unexpected("only a check item is checked, not a " +
                           std::string(menu_kind_name(kind_)));
  }
  {
    std::lock_guard lock(tree_mutex());
    if (checked_ == checked) {
      return {};
    }
    checked_ = checked;
  }
  changed();
  return {};
}

Status MenuNode::set_accelerator(std::optional<Accelerator> accelerator) {
  // A predefined item can get an accelerator through make(), but it cannot be changed here.
  if (kind_ != MenuKind::text && kind_ != MenuKind::check && kind_ != MenuKind::icon) {
    return std::unexpected("a " + std::string(menu_kind_name(kind_)) + " has no accelerator");
  }
  {
    std::lock_guard lock(tree_mutex());
    if (accelerator_ == accelerator) {
      return {};
    }
    accelerator_ = std::move(accelerator);
  }
  changed();
  return {};
}

Status MenuNode::set_icon(std::shared_ptr<const IconPixels> icon) {
  if (kind_ != MenuKind::icon) {
    return std::unexpected("only an icon item has an icon, not a " +
                           std::string(menu_kind_name(kind_)));
  }
  {
    std::lock_guard lock(tree_mutex());
    // Icons are not compared, so setting the same one again still runs the watchers.
    icon_ = std::move(icon);
  }
  changed();
  return {};
}

// Counts the levels of submenus under this node: 0 when it holds only plain items, 1 when it holds
// a submenu that has none of its own. insert() refuses deeper trees, which bounds the recursion.
std::size_t MenuNode::depth_below_locked() const {
  std::size_t deepest = 0;
  for (auto& item : items_) {
    if (item->is_container()) {
      deepest = std::max(deepest, 1 + item->depth_below_locked());
    }
  }
  return deepest;
}

// Counts the menus above this node; 0 when it is in none.
std::size_t MenuNode::depth_above_locked() const {
  std::size_t depth = 0;
  for (auto above = parent_.lock(); above; above = above->parent_.lock()) {
    ++depth;
  }
  return depth;
}

// The checks that depend on the tree run under the same lock as the write and before it, so a
// refused item leaves both nodes as they were and no other thread can change the tree in between.
Status MenuNode::insert(std::size_t position, const std::shared_ptr<MenuNode>& item) {
  if (!is_container()) {
    return std::unexpected("a " + std::string(menu_kind_name(kind_)) + " holds no items");
  }
  if (!item || item->kind_ == MenuKind::menu) {
    return std::unexpected("a menu cannot be an item; make a submenu instead");
  }
  {
    std::lock_guard lock(tree_mutex());
    if (closed_ || item->closed_) {
      return std::unexpected("the menu or the item has been closed");
    }
    // An item whose former menu has been destroyed has an expired parent and counts as free.
    if (item->parent_.lock()) {
      return std::unexpected("the item is in a menu already; remove it there first");
    }
    // Walks from this node to the top. If A holds B, putting A into B would close a loop, and the
    // walks in changed() and snapshot_locked() would not end.
    for (const MenuNode* above = this; above != nullptr;) {
      if (above == item.get()) {
        return std::unexpected("a submenu cannot hold itself");
      }
      auto next = above->parent_.lock();
      above = next.get();
    }
    if (items_.size() >= kMaxMenuChildren) {
      return std::unexpected("a menu holds at most " + std::to_string(kMaxMenuChildren) + " items");
    }
    // The levels from the top menu down to the deepest one added: a submenu that holds another
    // submenu, put into a top menu, gives 0 + 1 + (1 + 1) = 3. The extra 1 in the limit leaves
    // room for plain items in the deepest submenu.
    std::size_t depth =
        depth_above_locked() + 1 + (item->is_container() ? 1 + item->depth_below_locked() : 0);
    if (depth > kMaxMenuDepth + 1) {
      return std::unexpected("submenus nest at most " + std::to_string(kMaxMenuDepth) + " deep");
    }
    // A position equal to the size is allowed and appends.
    if (position > items_.size()) {
      return std::unexpected("position " + std::to_string(position) + " is past the " +
                             std::to_string(items_.size()) + " items of the menu");
    }
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), item);
    item->parent_ = weak_from_this();
  }
  changed();
  return {};
}

Status MenuNode::append(const std::shared_ptr<MenuNode>& item) {
  std::size_t end = 0;
  {
    // Held only to read the end, since insert() takes the lock itself and makes all the checks.
    std::lock_guard lock(tree_mutex());
    end = items_.size();
  }
  return insert(end, item);
}

Status MenuNode::remove(const std::shared_ptr<MenuNode>& item) {
  {
    std::lock_guard lock(tree_mutex());
    // Looks among the direct items only. Clearing the parent link together with the entry lets
    // insert() accept the item elsewhere.
    auto found = std::find(items_.begin(), items_.end(), item);
    if (found == items_.end()) {
      return std::unexpected("the item is not in this menu");
    }
    (*found)->parent_.reset();
    items_.erase(found);
  }
  changed();
  return {};
}

// The returned pointer keeps the item alive after the menu has dropped it. A position past the end
// gives nullptr and runs no watchers.
std::shared_ptr<MenuNode> MenuNode::remove_at(std::size_t position) {
  std::shared_ptr<MenuNode> item;
  {
    std::lock_guard lock(tree_mutex());
    if (position >= items_.size()) {
      return nullptr;
    }
    item = items_[position];
    item->parent_.reset();
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
  }
  changed();
  return item;
}

std::vector<std::shared_ptr<MenuNode>> MenuNode::items() const {
  std::lock_guard lock(tree_mutex());
  // A copy of the list, so the caller can walk it without the lock. The nodes in it are shared,
  // not copied.
  return items_;
}

std::shared_ptr<MenuNode> MenuNode::find(std::string_view id) const {
  std::lock_guard lock(tree_mutex());
  // Depth first, without recursion: the tree is bounded, but the stack of a page call is not ours.
  std::vector<const MenuNode*> pending{this};
  while (!pending.empty()) {
    const MenuNode* node = pending.back();
    pending.pop_back();
    // Pushed in reverse, so that the first item is popped first: A, everything in A, then B. Of
    // two items with the same id, the earlier in menu order is found.
    for (auto item = node->items_.rbegin(); item != node->items_.rend(); ++item) {
      pending.push_back(item->get());
    }
    // The node that is asked does not match itself, unlike in find_serial().
    if (node != this && node->id_ == id) {
      return std::const_pointer_cast<MenuNode>(node->shared_from_this());
    }
  }
  return nullptr;
}

// Serials come from one shared counter rather than from the caller, so the order of this search
// does not matter.
std::shared_ptr<MenuNode> MenuNode::find_serial(std::int32_t serial) const {
  std::lock_guard lock(tree_mutex());
  std::vector<const MenuNode*> pending{this};
  while (!pending.empty()) {
    const MenuNode* node = pending.back();
    pending.pop_back();
    if (node->serial_ == serial) {
      return std::const_pointer_cast<MenuNode>(node->shared_from_this());
    }
    for (auto& item : node->items_) {
      pending.push_back(item.get());
    }
  }
  return nullptr;
}

std::shared_ptr<MenuNode> MenuNode::parent() const {
  std::lock_guard lock(tree_mutex());
  return parent_.lock();
}

// Copies this node and everything below it; the lock must be held. The children are sized first,
// so that each item fills its place directly.
void MenuNode::snapshot_locked(MenuSnapshot& into) const {
  into.serial = serial_;
  into.kind = kind_;
  into.id = id_;
  into.text = text_;
  into.enabled = enabled_;
  into.checked = checked_;
  into.accelerator = accelerator_;
  into.icon = icon_;
  into.action = action_;
  into.node = std::const_pointer_cast<MenuNode>(shared_from_this());
  into.children.resize(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) {
    items_[i]->snapshot_locked(into.children[i]);  // depth bounded by kMaxMenuDepth
  }
}

MenuSnapshot MenuNode::snapshot() const {
  // One lock over the whole walk keeps the copy consistent: a change by another thread is either
  // entirely in it or not at all.
  std::lock_guard lock(tree_mutex());
  MenuSnapshot snapshot;
  snapshot_locked(snapshot);
  return snapshot;
}

// Ids count up separately in each node, so one must be given back to the node that issued it. A
// closed node still returns an id but keeps no callable.
MenuWatchId MenuNode::watch(std::function<void()> changed_callable) {
  std::lock_guard lock(tree_mutex());
  MenuWatchId id = next_watch_++;
  if (!closed_) {
    watchers_.emplace(id, std::make_shared<std::function<void()>>(std::move(changed_callable)));
  }
  return id;
}

void MenuNode::unwatch(MenuWatchId id) {
  std::lock_guard lock(tree_mutex());
  watchers_.erase(id);
}

// Collects the watchers of this node, then those of each menu above it, and runs them once the
// lock is gone, so a watcher can take a snapshot. The shared pointers keep a callable alive even
// if it unwatches itself while running.
void MenuNode::changed() {
  std::vector<std::shared_ptr<std::function<void()>>> calls;
  {
    std::lock_guard lock(tree_mutex());
    for (const MenuNode* node = this; node != nullptr;) {
      for (auto& [id, watcher] : node->watchers_) {
        calls.push_back(watcher);
      }
      auto next = node->parent_.lock();
      node = next.get();
    }
  }
  for (auto& call : calls) {
    (*call)();
  }
}

void MenuNode::set_on_activated(std::function<void(MenuNode&)> activated) {
  std::lock_guard lock(tree_mutex());
  // Held by a shared pointer, so that activate() can go on running the callable it picked up even
  // if another one is set meanwhile.
  on_activated_ = std::make_shared<std::function<void(MenuNode&)>>(std::move(activated));
}

void MenuNode::activate() {
  std::shared_ptr<std::function<void(MenuNode&)>> activated;
  bool turned = false;
  {
    std::lock_guard lock(tree_mutex());
    // Submenus count as containers, so choosing one does nothing here.
    if (closed_ || !enabled_ || is_container() || kind_ == MenuKind::separator) {
      return;
    }
    if (kind_ == MenuKind::check) {
      checked_ = !checked_;
      turned = true;
    }
    activated = on_activated_;
  }
  // Watchers run before the callable, and the mark is already turned for both.
  if (turned) {
    changed();
  }
  if (activated) {
    (*activated)(*this);
  }
}

void MenuNode::close() {
  std::shared_ptr<MenuNode> holder;
  {
    std::lock_guard lock(tree_mutex());
    if (closed_) {
      return;
    }
    // Set before anything is called, so a second close(), even from a watcher run below, returns
    // at once.
    closed_ = true;
    on_activated_.reset();
    holder = parent_.lock();
  }
  // The holding menu's views redraw without it; this node's own views let it go.
  if (holder) {
    (void)holder->remove(shared_from_this());
  }
  // remove() has cleared the parent link and run the holder's watchers, so this call reaches only
  // the node's own.
  changed();
  std::lock_guard lock(tree_mutex());
  // Cleared last, because the call above still needed them. watch() adds none to a closed node, so
  // the list stays empty.
  watchers_.clear();
}

std::shared_ptr<MenuNode> make_default_menu() {
  auto item = [](std::string text, PredefinedAction action, std::string accelerator) {
    // The results are used without a check, so each text must fit the limit and each accelerator
    // must parse: "Ctrl+Foo" would dereference an expected that holds an error. The id is the
    // action's name, such as "select-all".
    return *MenuNode::make({.kind = MenuKind::predefined,
                            .id = std::string(predefined_action_name(action)),
                            .text = std::move(text),
                            .accelerator = *parse_accelerator(accelerator),
                            .action = action});
  };
  auto menu = *MenuNode::make({.kind = MenuKind::menu});
  auto edit = *MenuNode::make({.kind = MenuKind::submenu, .id = "edit", .text = "Edit"});
  (void)edit->append(item("Undo", PredefinedAction::undo, "Ctrl+Z"));
  (void)edit->append(item("Redo", PredefinedAction::redo, "Ctrl+Shift+Z"));
  (void)edit->append(*MenuNode::make({.kind = MenuKind::separator}));
  (void)edit->append(item("Cut", PredefinedAction::cut, "Ctrl+X"));
  (void)edit->append(item("Copy", PredefinedAction::copy, "Ctrl+C"));
  (void)edit->append(item("Paste", PredefinedAction::paste, "Ctrl+V"));
  (void)edit->append(item("Select All", PredefinedAction::select_all, "Ctrl+A"));
  (void)menu->append(edit);
  return menu;
}

// The setters and insert() put these names into their error texts. The return after the switch
// answers for a value outside the enumeration.
std::string_view menu_kind_name(MenuKind kind) {
  switch (kind) {
    case MenuKind::menu:
      return "menu";
    case MenuKind::submenu:
      return "submenu";
    case MenuKind::text:
      return "text";
    case MenuKind::check:
      return "check";
    case MenuKind::icon:
      return "icon";
    case MenuKind::separator:
      return "separator";
    case MenuKind::predefined:
      return "predefined";
  }
  return "text";
}

// The names are also the item ids in the default menu, so renaming one changes what find() must be
// given.
std::string_view predefined_action_name(PredefinedAction action) {
  switch (action) {
    case PredefinedAction::undo:
      return "undo";
    case PredefinedAction::redo:
      return "redo";
    case PredefinedAction::cut:
      return "cut";
    case PredefinedAction::copy:
      return "copy";
    case PredefinedAction::paste:
      return "paste";
    case PredefinedAction::select_all:
      return "select-all";
  }
  return "copy";
}

}  // namespace framework
