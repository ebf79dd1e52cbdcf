// The tray icon on a private session bus (dbus-run-session), seen by the test suite's watcher.
#include "framework/gtk/status_notifier_item.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/menus_tray/status_notifier_watcher.h"

namespace framework::gtk {
namespace {

using sni_test::MenuEntry;
using sni_test::Watcher;

// GLib returns null when it finds no session bus. That becomes an empty string here, which SetUp
// turns into a readable failure.
std::string session_address() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  std::string text = address ? address : "";
  g_free(address);
  return text;
}

// Runs the main context until the condition holds; false after 5 s.
template <class F>
bool until(F&& condition) {
  // The condition is tested before the deadline, so one that holds already returns at once without
  // running the main context.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    // FALSE keeps the iteration from blocking. With TRUE, a bus that stays silent would hold the
    // loop here and the deadline would not be looked at; the short sleep keeps the polling from
    // taking a whole core.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Gives each test a watcher of its own. The watcher's callbacks run on the main context, so
// nothing it has seen changes unless the test is inside until() or seen_as().
class StatusNotifierItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    address_ = session_address();
    ASSERT_FALSE(address_.empty()) << "run inside dbus-run-session";
    watcher_ = std::make_unique<Watcher>(address_);
    // The name is acquired asynchronously. Waiting for it means that an item created by the test
    // finds a watcher to register with.
    ASSERT_TRUE(until([&] { return watcher_->owns_name(); }));
  }

  // The pointer leads into the watcher's own map. It becomes invalid when the item leaves the bus,
  // so look it up again after waiting.
  const sni_test::WatchedItem* seen(const std::string& service) const {
    auto found = watcher_->items().find(service);
    return found == watcher_->items().end() ? nullptr : &found->second;
  }

  // Waits for a read of the item that satisfies the condition.
  template <class F>
  bool seen_as(const std::string& service, F&& condition) {
    return until([&] {
      const auto* item = seen(service);
      // An entry exists from registration on, before any property has arrived. Asking for a
      // completed read keeps conditions from matching the defaults of an empty entry.
      return item != nullptr && item->reads > 0 && condition(*item);
    });
  }

  // A failed creation is recorded here without stopping the test and gives null, so callers assert
  // on the pointer before using it.
  std::unique_ptr<StatusNotifierItem> make(const TrayIconState& state,
                                           std::function<void(const TrayEvent&)> on_event = {}) {
    auto item =
        StatusNotifierItem::create(address_, "org.example.tray-test", state, std::move(on_event));
    EXPECT_TRUE(item) << item.error();
    return item ? std::move(*item) : nullptr;
  }

  std::string address_;
  std::unique_ptr<Watcher> watcher_;
};

// Three entries at the top: an item with an accelerator, a separator and a submenu. The submenu
// holds a checked item and a disabled one, and the tests reach these by position, so keep the
// order.
std::shared_ptr<MenuNode> sample_menu() {
  auto menu = *MenuNode::make({.kind = MenuKind::menu});
  (void)menu->append(*MenuNode::make(
      {.id = "open", .text = "Open_file", .accelerator = *parse_accelerator("Ctrl+O")}));
  (void)menu->append(*MenuNode::make({.kind = MenuKind::separator}));
  auto more = *MenuNode::make({.kind = MenuKind::submenu, .text = "More"});
  (void)more->append(
      *MenuNode::make({.kind = MenuKind::check, .id = "wrap", .text = "Wrap", .checked = true}));
  (void)more->append(*MenuNode::make({.text = "Off", .enabled = false}));
  (void)menu->append(more);
  return menu;
}

TEST_F(StatusNotifierItemTest, RegistersWithItsIconTooltipTitleAndMenu) {
  // One red and one half-transparent blue pixel.
  auto icon = *make_icon(2, 1, {255, 0, 0, 255, 0, 0, 255, 128});
  auto item = make(
      {.id = "panel", .icon = icon, .tooltip = "Panel", .title = "Orvik", .menu = sample_menu()});
  ASSERT_TRUE(item);
  // The revision comes with the menu layout, which is read after the properties. Once it is above
  // 0, both halves are there to be checked.
  ASSERT_TRUE(seen_as(item->bus_name(), [](auto& i) { return i.revision > 0; }));
  const auto& seen_item = *seen(item->bus_name());
  EXPECT_EQ(seen_item.id, "panel");
  EXPECT_EQ(seen_item.title, "Orvik");
  EXPECT_EQ(seen_item.tooltip, "Panel");
  EXPECT_EQ(seen_item.status, "Active");
  EXPECT_TRUE(seen_item.item_is_menu);
  EXPECT_EQ(seen_item.menu_path, "/MenuBar");
  // The bytes go in as RGBA and come out with alpha first: the blue pixel 0, 0, 255, 128 is
  // expected as 128, 0, 0, 255.
  EXPECT_EQ(seen_item.icon_width, 2);
  EXPECT_EQ(seen_item.icon_height, 1);
  // ARGB, network byte order.
  EXPECT_EQ(seen_item.icon_argb, (std::vector<unsigned char>{255, 255, 0, 0, 128, 0, 0, 255}));

  const MenuEntry& menu = seen_item.menu;
  ASSERT_EQ(menu.children.size(), 3u);
  EXPECT_EQ(menu.children[0].label, "Open__file");  // no mnemonic: the underscore is doubled
  // On the bus the modifier has another name than in the accelerator text: Ctrl+O is sent as
  // Control and O.
  EXPECT_EQ(menu.children[0].shortcut, (std::vector<std::string>{"Control", "O"}));
  EXPECT_EQ(menu.children[1].type, "separator");
  ASSERT_EQ(menu.children[2].children.size(), 2u);
  EXPECT_EQ(menu.children[2].children[0].toggle_type, "checkmark");
  EXPECT_EQ(menu.children[2].children[0].toggle_state, 1);
  EXPECT_FALSE(menu.children[2].children[1].enabled);
}

TEST_F(StatusNotifierItemTest, ChangesReachTheWatcher) {
  auto menu = sample_menu();
  TrayIconState state{.id = "panel", .tooltip = "before", .title = "Orvik", .menu = menu};
  auto item = make(state);
  ASSERT_TRUE(item);
  ASSERT_TRUE(seen_as(item->bus_name(), [](auto& i) { return i.tooltip == "before"; }));

  state.tooltip = "after";
  state.title = "Renamed";
  state.visible = false;
  // The whole state is passed again, not just the changed fields, so the test edits the copy it
  // created the item with.
  item->update(state);
  EXPECT_TRUE(seen_as(item->bus_name(), [](auto& i) {
    return i.tooltip == "after" && i.title == "Renamed" && i.status == "Passive";
  }));

  // A change inside the menu gives a new layout revision.
  unsigned revision = seen(item->bus_name())->revision;
  // No update() follows: the change is made on the node alone, and the item has to notice it
  // through the menu it was given.
  ASSERT_TRUE(menu->find("open")->set_text("Open again"));
  EXPECT_TRUE(seen_as(item->bus_name(), [&](auto& i) {
    // The empty check comes first because the next line indexes the first child.
    return i.revision > revision && !i.menu.children.empty() &&
           i.menu.children[0].label == "Open again";
  }));

  // Without a menu: no dbusmenu path, and a left click is the icon's own.
  state.menu = nullptr;
  item->update(state);
  EXPECT_TRUE(seen_as(item->bus_name(),
                      [](auto& i) { return i.menu_path == "/NO_DBUSMENU" && !i.item_is_menu; }));
}

TEST_F(StatusNotifierItemTest, ClicksAndMenuChoicesComeBack) {
  auto menu = sample_menu();
  auto wrap = menu->find("wrap");
  std::vector<bool> wrap_states;
  wrap->set_on_activated([&](MenuNode& node) { wrap_states.push_back(node.checked()); });
  std::vector<TrayEvent> events;
  auto item = make({.id = "panel", .menu = menu}, [&](const TrayEvent& e) { events.push_back(e); });
  ASSERT_TRUE(item);
  ASSERT_TRUE(seen_as(item->bus_name(), [](auto& i) { return i.revision > 0; }));

  watcher_->call_item(item->bus_name(), "Activate", 10, 20);
  watcher_->call_item(item->bus_name(), "SecondaryActivate", 1, 2);
  watcher_->call_item(item->bus_name(), "ContextMenu", 3, 4);
  // The orientation is sent with a capital letter and expected back in lower case.
  watcher_->scroll(item->bus_name(), -120, "Horizontal");
  // All four calls leave on one connection and the bus keeps their order, so the events can be
  // checked by index.
  ASSERT_TRUE(until([&] { return events.size() == 4; }));
  EXPECT_EQ(events[0].kind, TrayEvent::Kind::click);
  EXPECT_EQ(events[0].x, 10);
  EXPECT_EQ(events[0].y, 20);
  EXPECT_EQ(events[1].kind, TrayEvent::Kind::middle_click);
  EXPECT_EQ(events[2].kind, TrayEvent::Kind::context_menu);
  EXPECT_EQ(events[3].kind, TrayEvent::Kind::scroll);
  EXPECT_EQ(events[3].delta, -120);
  EXPECT_EQ(events[3].orientation, "horizontal");

  int wrap_id = Watcher::entry_with_label(seen(item->bus_name())->menu, "Wrap");
  // Entries carry the serial of their node as their id on the bus, which is how a click finds its
  // way back to the node.
  ASSERT_EQ(wrap_id, wrap->serial());
  watcher_->click_entry(item->bus_name(), wrap_id);
  ASSERT_TRUE(until([&] { return wrap_states.size() == 1; }));
  // Wrap starts checked and turns before its handler runs, so the one recorded state is false.
  EXPECT_EQ(wrap_states[0], false);
  // The host sees the new state.
  EXPECT_TRUE(seen_as(item->bus_name(), [&](auto& i) {
    return i.menu.children.size() == 3 && i.menu.children[2].children[0].toggle_state == 0;
  }));
  // A disabled entry and an id of no entry do nothing.
  int off_id = Watcher::entry_with_label(seen(item->bus_name())->menu, "Off");
  watcher_->click_entry(item->bus_name(), off_id);
  watcher_->click_entry(item->bus_name(), 999999);
  // This click serves as a marker. It is sent after the two clicks that must do nothing, so when
  // its event arrives they have been delivered before it, and an unchanged wrap_states then means
  // something.
  watcher_->call_item(item->bus_name(), "Activate", 0, 0);
  ASSERT_TRUE(until([&] { return events.size() == 5; }));
  EXPECT_EQ(wrap_states.size(), 1u);
}

TEST_F(StatusNotifierItemTest, LeavesTheTrayWhenDestroyed) {
  auto item = make({.id = "gone"});
  ASSERT_TRUE(item);
  // The name is copied because the item is gone by the time it is looked up again.
  std::string name = item->bus_name();
  ASSERT_TRUE(seen_as(name, [](auto&) { return true; }));
  item.reset();
  // The watcher is not told directly; it drops the entry when the item's bus name loses its owner.
  EXPECT_TRUE(until([&] { return seen(name) == nullptr; }));
}

TEST_F(StatusNotifierItemTest, RegistersWithAWatcherThatComesLater) {
  // With the fixture's watcher gone, nobody owns the watcher name while the item is created.
  watcher_.reset();
  auto item = make({.id = "early", .title = "Early"});
  ASSERT_TRUE(item);
  // The new watcher starts with no items, so an entry can appear only if the item notices the new
  // owner and registers by itself.
  watcher_ = std::make_unique<Watcher>(address_);
  EXPECT_TRUE(seen_as(item->bus_name(), [](auto& i) { return i.title == "Early"; }));
}

TEST_F(StatusNotifierItemTest, AMenuClosedElsewhereIsNoLongerOffered) {
  auto menu = sample_menu();
  auto item = make({.id = "panel", .menu = menu});
  ASSERT_TRUE(item);
  // An entry without children is also what a watcher holds before its first layout, so the full
  // menu must be seen before its disappearance proves anything.
  ASSERT_TRUE(seen_as(item->bus_name(), [](auto& i) { return i.menu.children.size() == 3; }));
  menu->close();
  EXPECT_TRUE(seen_as(item->bus_name(), [](auto& i) { return i.menu.children.empty(); }));
}

}  // namespace
}  // namespace framework::gtk
