// The menu and tray page commands on the headless backend: their arguments, answers and errors, and
// what the backend is asked to show.
#include <gtest/gtest.h>

#include <mutex>

#include "framework/commands/menu_resources.h"
#include "framework/headless/headless_app.h"

namespace framework {
namespace {

using commands::MenuResource;
using headless::App;

// Passed as the app's permits option. It accepts any call, so the errors the tests see come from
// the commands themselves.
bool any_page(std::string_view, std::string_view, std::string_view) {
  return true;
}

// Gives each test its own headless app with two windows. Tests act as a page through call and ok,
// then look at the other side: app_.menus() for what the backend shows, events() for what was sent
// back, and resources() for what is still held.
class MenuCommandsTest : public ::testing::Test {
 protected:
  // The second window is there to show that resource ids and tray lookups of one window do not
  // reach into the other.
  MenuCommandsTest() : app_(headless::Options{.permits = any_page}) {
    EXPECT_TRUE(app_.handle().create_window({.label = "main", .url = "https://panel.example/"}));
    EXPECT_TRUE(app_.handle().create_window({.label = "other", .url = "https://panel.example/"}));
    // Both event kinds land in one list in the order they arrive, tagged with their name, so a
    // test can compare the whole sequence at once.
    for (const char* event : {"menu-item-activated", "tray-icon-event"}) {
      app_.handle().listen(event, [this, event](const Json& payload) {
        std::lock_guard lock(mutex_);
        events_.push_back({{"event", event}, {"payload", payload}});
      });
    }
  }

  // Returns the refusal instead of failing the test, for cases that compare the error text. Calls
  // come from the window main unless a label is given.
  std::expected<Json, std::string> call(std::string_view command, Json args,
                                        std::string_view label = "main") {
    return app_.invoke(label, "", command, std::move(args));
  }
  // A call that must succeed.
  Json ok(std::string_view command, Json args, std::string_view label = "main") {
    auto answer = call(command, std::move(args), label);
    // The message is built only when the check fails, so error() is not read from an answer that
    // holds a value.
    EXPECT_TRUE(answer) << command << ": " << answer.error();
    // A failed call yields null and the test goes on. A later comparison with nullptr would then
    // pass, but the failure is already recorded above.
    return answer.value_or(Json());
  }
  // Hands out a copy made under the lock that the listeners also take.
  std::vector<Json> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Tests take this count before and after a refused call to see that it left nothing behind.
  std::size_t resources() { return app_.handle().resources().size(); }

  App app_;
  std::mutex mutex_;
  std::vector<Json> events_;
};

TEST_F(MenuCommandsTest, BuildsMenusAndListsTheirItems) {
  // The first item names no kind and becomes a text item. Fields left out come back filled in
  // below: an empty id, enabled true, checked false. The accelerator is given as ctrl+s and read
  // back as Ctrl+S.
  Json menu = ok("menu_new", {{"items",
                               {{{"text", "Save"}, {"id", "save"}, {"accelerator", "ctrl+s"}},
                                {{"kind", "separator"}},
                                {{"kind", "check"}, {"text", "Wrap"}, {"checked", true}},
                                {{"kind", "submenu"},
                                 {"text", "More"},
                                 {"enabled", false},
                                 {"items", {{{"text", "Deep"}, {"id", "deep"}}}}}}}});
  ASSERT_TRUE(menu.is_number_unsigned());
  Json items = ok("menu_items", {{"rid", menu}});
  ASSERT_EQ(items.size(), 4u);
  for (auto& item : items) {
    EXPECT_TRUE(item["rid"].is_number_unsigned());
    // The ids are given out at run time, so they are checked for type and removed before the
    // comparison with fixed text.
    item.erase("rid");
  }
  // A submenu reports how many items it holds, here 1, instead of listing them; the other kinds
  // have no such field.
  EXPECT_EQ(items, Json::parse(R"([
    {"kind":"text","id":"save","text":"Save","enabled":true,"checked":false,"accelerator":"Ctrl+S","icon":false},
    {"kind":"separator","id":"","text":"","enabled":true,"checked":false,"accelerator":null,"icon":false},
    {"kind":"check","id":"","text":"Wrap","enabled":true,"checked":true,"accelerator":null,"icon":false},
    {"kind":"submenu","id":"","text":"More","enabled":false,"checked":false,"accelerator":null,"icon":false,"items":1}
  ])"));
  // The search goes down into submenus: deep sits inside More, not in the menu itself.
  Json deep = ok("menu_get", {{"rid", menu}, {"id", "deep"}});
  EXPECT_EQ(deep["text"], "Deep");
  EXPECT_EQ(ok("menu_item_text", {{"rid", deep["rid"]}}), "Deep");
  // An id that matches nothing answers null and is not an error.
  EXPECT_EQ(ok("menu_get", {{"rid", menu}, {"id", "nothing"}}), nullptr);
  // Counted are Save, the separator, Wrap, More and the nested Deep, plus the menu; the lookups
  // above added nothing.
  EXPECT_EQ(resources(), 6u);  // the menu and its five items
}

TEST_F(MenuCommandsTest, ItemsAreMadeOneByOneAndPutInPlace) {
  Json menu = ok("menu_new", Json::object());
  Json first = ok("menu_new_item", {{"text", "First"}});
  Json check = ok("menu_new_item", {{"kind", "check"}, {"text", "Check"}});
  Json sub = ok("menu_new_submenu", {{"text", "Sub"}, {"items", {{{"text", "Inner"}}}}});
  // Entries may be ids of items made earlier, in place of descriptions.
  EXPECT_EQ(ok("menu_append", {{"rid", menu}, {"items", {first, sub}}}), nullptr);
  // Here items is a single description, and in the next call a single id, without an array around
  // it. menu_new is stricter and refuses a bare 5.
  EXPECT_EQ(ok("menu_prepend", {{"rid", menu}, {"items", {{"text", "Zero"}}}}), nullptr);
  // The menu holds Zero, First, Sub at this point, so position 2 puts Check between First and Sub.
  EXPECT_EQ(ok("menu_insert", {{"rid", menu}, {"items", check}, {"position", 2}}), nullptr);
  auto texts = [&] {
    std::vector<std::string> out;
    for (auto& item : ok("menu_items", {{"rid", menu}})) {
      out.push_back(item["text"]);
    }
    return out;
  };
  EXPECT_EQ(texts(), (std::vector<std::string>{"Zero", "First", "Check", "Sub"}));
  EXPECT_EQ(ok("menu_remove", {{"rid", menu}, {"item", first}}), nullptr);
  // Removal by position answers with the id of the item taken out, here Zero, which moved to the
  // front once First was prepended to.
  EXPECT_EQ(ok("menu_remove_at", {{"rid", menu}, {"position", 0}}).is_number_unsigned(), true);
  // A position past the end answers null, unlike menu_insert, which refuses one.
  EXPECT_EQ(ok("menu_remove_at", {{"rid", menu}, {"position", 9}}), nullptr);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Check", "Sub"}));
  // A removed item can go into another menu.
  Json other = ok("menu_new", {{"items", {first}}});
  // The item keeps its id across the removal and the new menu: taking it out of a menu did not
  // close its resource.
  EXPECT_EQ(ok("menu_items", {{"rid", other}})[0]["rid"], first);
}

TEST_F(MenuCommandsTest, ItemsChangeAndReadBack) {
  Json menu = ok("menu_new", {{"items", {{{"kind", "check"}, {"text", "Wrap"}}}}});
  // The setters below go through this id alone; reading the menu afterwards shows that the item
  // inside it changed, not a copy.
  Json wrap = ok("menu_items", {{"rid", menu}})[0]["rid"];
  ok("menu_item_set_text", {{"rid", wrap}, {"text", "Wrap lines"}});
  ok("menu_item_set_enabled", {{"rid", wrap}, {"enabled", false}});
  ok("menu_item_set_checked", {{"rid", wrap}, {"checked", true}});
  ok("menu_item_set_accelerator", {{"rid", wrap}, {"accelerator", "Alt+F4"}});
  EXPECT_EQ(ok("menu_item_text", {{"rid", wrap}}), "Wrap lines");
  EXPECT_EQ(ok("menu_item_is_enabled", {{"rid", wrap}}), false);
  EXPECT_EQ(ok("menu_item_is_checked", {{"rid", wrap}}), true);
  EXPECT_EQ(ok("menu_items", {{"rid", menu}})[0]["accelerator"], "Alt+F4");
  // Null takes the accelerator away, and it reads back as null, not as empty text.
  ok("menu_item_set_accelerator", {{"rid", wrap}, {"accelerator", nullptr}});
  EXPECT_EQ(ok("menu_items", {{"rid", menu}})[0]["accelerator"], nullptr);
}

TEST_F(MenuCommandsTest, RefusesWhatItCannotBuild) {
  Json menu = ok("menu_new", Json::object());
  Json item = ok("menu_new_item", {{"text", "Item"}});
  // Put into a menu by the next call and left there, so that using it again must be refused.
  Json held = ok("menu_new_item", {{"text", "Held"}});
  ok("menu_new", {{"items", {held}}});
  // Belongs to the window other. Calls from main get the same error for it as for an id that does
  // not exist.
  Json other_window_menu = ok("menu_new", Json::object(), "other");
  std::string nested_too_deep = R"({"kind":"submenu","text":"s"})";
  // One submenu wrapped nine times makes ten levels. The limit is 8, so the error names the ninth,
  // written as nine ones joined by dots.
  for (int i = 0; i < 9; ++i) {
    nested_too_deep = R"({"kind":"submenu","text":"s","items":[)" + nested_too_deep + "]}";
  }
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  const std::string a = "invalid args ";
  // Errors name the argument and the command, then the place of the item. Places count from 1 and
  // go inward: item 1.1 is the first child of the first item. The text of 1001 bytes is one past
  // the limit.
  std::vector<Case> cases = {
      {"menu_new",
       {{"items", 5}},
       a + "`items` for command `menu_new`: expected an array of items"},
      {"menu_new",
       {{"items", {{{"kind", "radio"}, {"text", "x"}}}}},
       a + "`items` for command `menu_new`: item 1: unknown kind `radio`, expected text, check, "
           "icon, separator or submenu"},
      {"menu_new",
       {{"items", {{{"id", "a"}}}}},
       a + "`items` for command `menu_new`: item 1: missing `text`"},
      {"menu_new",
       {{"items", {{{"text", "a"}, {"enabled", "yes"}}}}},
       a + "`items` for command `menu_new`: item 1: `enabled` must be a boolean"},
      {"menu_new",
       {{"items", {{{"kind", "submenu"}, {"text", "s"}, {"items", {{{"text", 1}}}}}}}},
       a + "`items` for command `menu_new`: item 1.1: `text` must be a string"},
      {"menu_new",
       {{"items", {{{"text", "a"}, {"items", Json::array()}}}}},
       a + "`items` for command `menu_new`: item 1: only a submenu has items"},
      {"menu_new",
       {{"items", {{{"text", "a"}, {"accelerator", "Hyper+X"}}}}},
       a + "`items` for command `menu_new`: item 1: invalid accelerator `Hyper+X`: unknown "
           "modifier `Hyper`"},
      {"menu_new",
       {{"items", {999}}},
       a + "`items` for command `menu_new`: item 1: no resource with the id 999"},
      {"menu_new",
       {{"items", {other_window_menu}}},
       a + "`items` for command `menu_new`: item 1: no resource with the id " +
           other_window_menu.dump()},
      {"menu_new",
       {{"items", {menu}}},
       a + "`items` for command `menu_new`: a menu cannot be an item; make a submenu instead"},
      {"menu_new",
       {{"items", {held}}},
       a + "`items` for command `menu_new`: the item is in a menu already; remove it there first"},
      {"menu_new",
       {{"items", {Json::parse(nested_too_deep)}}},
       a + "`items` for command `menu_new`: item 1.1.1.1.1.1.1.1.1: submenus nest at most 8 deep"},
      {"menu_new_item", Json::object(),
       a + "`text` for command `menu_new_item`: command menu_new_item missing required key text"},
      {"menu_new_item",
       {{"text", "x"}, {"checked", 1}},
       a + "`checked` for command `menu_new_item`: expected a boolean"},
      {"menu_new_item",
       {{"text", std::string(1001, 'x')}},
       a + "`items` for command `menu_new_item`: the text is longer than 1000 bytes"},
      {"menu_new_item",
       {{"kind", "submenu"}, {"text", "x"}},
       a + "`kind` for command `menu_new_item`: make a submenu with menu_new_submenu"},
      {"menu_append",
       {{"rid", item}, {"items", Json::array()}},
       a + "`rid` for command `menu_append`: the item is not a menu or submenu"},
      {"menu_append",
       {{"rid", menu}},
       a + "`items` for command `menu_append`: command menu_append missing required key items"},
      {"menu_insert",
       {{"rid", menu}, {"items", {item}}, {"position", 1}},
       a + "`position` for command `menu_insert`: past the 0 items of the menu"},
      {"menu_remove",
       {{"rid", menu}, {"item", item}},
       a + "`item` for command `menu_remove`: the item is not in this menu"},
      {"menu_popup",
       {{"rid", menu}, {"x", 1}},
       a + "`y` for command `menu_popup`: give both x and y, or neither"},
      {"menu_item_set_checked",
       {{"rid", item}, {"checked", true}},
       a + "`checked` for command `menu_item_set_checked`: only a check item is checked, not a "
           "text"},
      {"menu_item_set_enabled",
       {{"rid", item}, {"enabled", "no"}},
       a + "`enabled` for command `menu_item_set_enabled`: expected a boolean"},
      {"menu_item_set_enabled",
       {{"rid", item}},
       a + "`enabled` for command `menu_item_set_enabled`: command menu_item_set_enabled missing "
           "required key enabled"},
      {"menu_item_set_accelerator",
       {{"rid", item}, {"accelerator", "Ctrl+"}},
       a + "`accelerator` for command `menu_item_set_accelerator`: invalid accelerator `Ctrl+`: no "
           "key after the last +"},
      {"menu_item_set_text",
       {{"rid", menu}, {"text", "x"}},
       a + "`text` for command `menu_item_set_text`: a menu has no text"},
      {"menu_item_text",
       {{"rid", other_window_menu}},
       "no resource with the id " + other_window_menu.dump()},
      {"menu_item_text", Json::object(),
       a + "`rid` for command `menu_item_text`: command menu_item_text missing required key rid"},
  };
  std::size_t before = resources();
  for (auto& [command, args, error] : cases) {
    auto answer = call(command, args);
    // Must stop the test on an unexpected success, because the next line reads the error.
    ASSERT_FALSE(answer) << command << " " << args.dump();
    EXPECT_EQ(answer.error(), error) << command << " " << args.dump();
  }
  EXPECT_EQ(resources(), before) << "a refused call leaves no resource behind";
  // Several refused calls above aimed at this menu; none of them put an item in it.
  EXPECT_TRUE(ok("menu_items", {{"rid", menu}}).empty());
}

TEST_F(MenuCommandsTest, AFailedCallGivesBackTheItemsItTook) {
  Json free_item = ok("menu_new_item", {{"text", "Free"}});
  Json menu = ok("menu_new", Json::object());
  // The new submenu would hold the free item, but the second description fails.
  auto refused =
      call("menu_append", {{"rid", menu},
                           {"items",
                            {{{"kind", "submenu"}, {"text", "Sub"}, {"items", {free_item}}},
                             {{"kind", "bogus"}, {"text", "x"}}}}});
  // The free item was listed inside the first, well-formed description, so it may already be
  // claimed when the bogus kind is met.
  ASSERT_FALSE(refused);
  EXPECT_TRUE(ok("menu_items", {{"rid", menu}}).empty());
  // Works only if the item was let go, since an item still held by a menu is refused by another.
  EXPECT_EQ(ok("menu_append", {{"rid", menu}, {"items", {free_item}}}), nullptr);
  // A failure on the second item takes the first out again.
  Json held = ok("menu_new_item", {{"text", "Held"}});
  ok("menu_new", {{"items", {held}}});
  ASSERT_FALSE(call("menu_append", {{"rid", menu}, {"items", {{{"text", "New"}}, held}}}));
  // The one item is Free from the append above; New did not stay although it came before the
  // refused item.
  EXPECT_EQ(ok("menu_items", {{"rid", menu}}).size(), 1u);
}

TEST_F(MenuCommandsTest, AFullWindowGetsNoPartOfAMenu) {
  // Stops two short of the limit: with 4096 allowed, 4094 are held. The free item then makes 4095
  // and leaves a single place.
  while (resources() + 2 < ResourceTable::kMaxPerWindow) {
    // Fills the table directly instead of through a command, under the label main so that it
    // counts against that window.
    ASSERT_TRUE(app_.handle().resources().add(
        "main", std::make_shared<MenuResource>(*MenuNode::make({.text = "filler"}))));
  }
  Json free_item = ok("menu_new_item", {{"text", "Free"}});
  std::size_t before = resources();
  // The menu, a new submenu and its item would be three more: none is kept, and the free item is
  // free again.
  auto refused = call(
      "menu_new",
      {{"items",
        {{{"kind", "submenu"}, {"text", "Sub"}, {"items", {{{"text", "Inner"}}, free_item}}}}}});
  ASSERT_FALSE(refused);
  // Three more would make 4098. The refusal is for the call as a whole, though one of the three
  // would still have fitted.
  EXPECT_EQ(refused.error(), "the window holds 4096 resources, the most it may");
  EXPECT_EQ(resources(), before);
  // Takes the last place, since the item has its resource already and just the menu is new. It
  // also shows that the failed call let the item go.
  EXPECT_EQ(ok("menu_new", {{"items", {free_item}}}).is_number_unsigned(), true);
}

TEST_F(MenuCommandsTest, WindowMenuContextMenuAndActivations) {
  Json menu = ok("menu_new", {{"items",
                               {{{"kind", "submenu"},
                                 {"text", "File"},
                                 {"items",
                                  {{{"text", "Save"}, {"id", "save"}},
                                   {{"kind", "check"}, {"text", "Wrap"}, {"id", "wrap"}}}}}}}});
  EXPECT_EQ(ok("menu_set_as_window_menu", {{"rid", menu}}), nullptr);
  auto bar = app_.menus().window_menu("main");
  ASSERT_TRUE(bar);
  // The backend's menu carries the page's resource id as its tag, which links the two sides.
  EXPECT_EQ(bar->tag(), menu.get<std::uint64_t>());
  // Setting the menu from main leaves the other window without one.
  EXPECT_EQ(app_.menus().window_menu("other"), nullptr);

  // Plays the part of the user choosing an item. The text item sends its rid and id; the check
  // item also flips its state and sends the new one, so checked is true after a single activation.
  bar->find("save")->activate();
  bar->find("wrap")->activate();
  Json save_rid = ok("menu_get", {{"rid", menu}, {"id", "save"}})["rid"];
  Json wrap_rid = ok("menu_get", {{"rid", menu}, {"id", "wrap"}})["rid"];
  EXPECT_EQ(
      events(),
      (std::vector<Json>{
          {{"event", "menu-item-activated"}, {"payload", {{"rid", save_rid}, {"id", "save"}}}},
          {{"event", "menu-item-activated"},
           {"payload", {{"rid", wrap_rid}, {"id", "wrap"}, {"checked", true}}}},
      }));
  // The flip is stored in the item, not merely reported in the event.
  EXPECT_EQ(ok("menu_item_is_checked", {{"rid", wrap_rid}}), true);

  ok("menu_popup", {{"rid", menu}, {"x", 10.5}, {"y", 20}});
  // Without x and y the menu has no fixed place, which the backend sees as an empty position.
  // Giving just one of them is refused.
  ok("menu_popup", {{"rid", menu}});
  auto popups = app_.menus().popups();
  ASSERT_EQ(popups.size(), 2u);
  EXPECT_EQ(popups[0].label, "main");
  ASSERT_TRUE(popups[0].at);
  EXPECT_EQ(popups[0].at->x, 10.5);
  EXPECT_EQ(popups[0].at->y, 20);
  EXPECT_FALSE(popups[1].at);
  // The recorded popup carries the menu's content, so its items can be read from it.
  EXPECT_EQ(popups[1].menu.children[0].text, "File");

  EXPECT_EQ(ok("menu_remove_window_menu", Json::object()), nullptr);
  // The menu leaves the bar although its resource was not closed.
  EXPECT_EQ(app_.menus().window_menu("main"), nullptr);
}

TEST_F(MenuCommandsTest, AClosedMenuLeavesTheBarAndAClosedItemItsMenu) {
  Json menu = ok("menu_new", {{"items", {{{"text", "One"}}, {{"text", "Two"}}}}});
  ok("menu_set_as_window_menu", {{"rid", menu}});
  // The id of the first item, closed next on its own: the menu must then hold just Two.
  Json one = ok("menu_items", {{"rid", menu}})[0]["rid"];
  ok("resources_close", {{"rid", one}});
  EXPECT_EQ(ok("menu_items", {{"rid", menu}}).size(), 1u);
  ok("resources_close", {{"rid", menu}});
  // Closing the resource was enough; menu_remove_window_menu was not called.
  EXPECT_EQ(app_.menus().window_menu("main"), nullptr);

  // The page going takes its menus with it.
  Json next = ok("menu_new", {{"items", {{{"text", "Item"}}}}});
  ok("menu_set_as_window_menu", {{"rid", next}});
  auto shown = app_.menus().window_menu("main");
  ASSERT_TRUE(shown);
  // Taken before the navigation, so that there is still an item to activate once its page is gone.
  auto item = shown->items()[0];
  ASSERT_TRUE(app_.handle().window("main")->navigate("https://panel.example/next"));
  // No command closes the menu here; the navigation alone clears the bar.
  EXPECT_EQ(app_.menus().window_menu("main"), nullptr);
  item->activate();
  EXPECT_TRUE(events().empty()) << "an item of a page that is gone sends nothing";
}

TEST_F(MenuCommandsTest, DefaultMenuHoldsTheEditingActions) {
  Json menu = ok("menu_default", Json::object());
  Json top = ok("menu_items", {{"rid", menu}});
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0]["text"], "Edit");
  Json edit = ok("menu_items", {{"rid", top[0]["rid"]}});
  ASSERT_EQ(edit.size(), 7u);
  EXPECT_EQ(edit[3]["kind"], "predefined");
  // The id of a predefined item names its action, and the accelerator is set without the page
  // giving one.
  EXPECT_EQ(edit[3]["id"], "cut");
  EXPECT_EQ(edit[3]["accelerator"], "Ctrl+X");
  // The menu, the Edit submenu and its seven entries: 1 + 1 + 7.
  EXPECT_EQ(resources(), 9u);
}

TEST_F(MenuCommandsTest, TrayIconsAreMadeFoundChangedAndRemoved) {
  Json menu = ok("menu_new", {{"items", {{{"text", "Open"}}}}});
  Json tray =
      ok("tray_new", {{"id", "panel"}, {"tooltip", "Tip"}, {"title", "Orvik"}, {"menu", menu}});
  ASSERT_TRUE(tray.is_number_unsigned());
  // Reads back what was given, with the menu as its id and the icon as a flag. Visible and
  // menuOnLeftClick were left out and default to true.
  EXPECT_EQ(ok("tray_get", {{"rid", tray}}), (Json{{"rid", tray},
                                                   {"id", "panel"},
                                                   {"tooltip", "Tip"},
                                                   {"title", "Orvik"},
                                                   {"icon", false},
                                                   {"menu", menu},
                                                   {"visible", true},
                                                   {"menuOnLeftClick", true}}));
  auto icons = app_.menus().tray_icons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].state.tooltip, "Tip");
  // On the backend side the state holds the menu itself, so its tag is compared with the id.
  EXPECT_EQ(icons[0].state.menu->tag(), menu.get<std::uint64_t>());

  EXPECT_EQ(ok("tray_get_by_id", {{"id", "panel"}}), tray);
  // The lookup is kept to the calling window: the same name asked for from the other window
  // answers null, as an unknown name does.
  EXPECT_EQ(ok("tray_get_by_id", {{"id", "panel"}}, "other"), nullptr);
  EXPECT_EQ(ok("tray_get_by_id", {{"id", "none"}}), nullptr);
  Json unnamed = ok("tray_new", Json::object());
  // An icon made without a name takes its resource id as text: with the id 7 it would be named 7.
  EXPECT_EQ(ok("tray_get", {{"rid", unnamed}})["id"], unnamed.dump());
  // Listed in the order they were made.
  EXPECT_EQ(ok("tray_list", Json::object()), (Json{tray, unnamed}));

  ok("tray_set_tooltip", {{"rid", tray}, {"tooltip", "New tip"}});
  // Null clears the title, which the backend then sees as empty text; for the menu below it leaves
  // no menu.
  ok("tray_set_title", {{"rid", tray}, {"title", nullptr}});
  ok("tray_set_visible", {{"rid", tray}, {"visible", false}});
  ok("tray_set_show_menu_on_left_click", {{"rid", tray}, {"show", false}});
  ok("tray_set_menu", {{"rid", tray}, {"menu", nullptr}});
  EXPECT_EQ(ok("tray_is_visible", {{"rid", tray}}), false);
  // Read again after the setters, since the list above was taken before them.
  icons = app_.menus().tray_icons();
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0].state.tooltip, "New tip");
  EXPECT_EQ(icons[0].state.title, "");
  EXPECT_FALSE(icons[0].state.visible);
  EXPECT_FALSE(icons[0].state.menu_on_left_click);
  EXPECT_EQ(icons[0].state.menu, nullptr);

  EXPECT_EQ(ok("tray_remove_by_id", {{"id", "panel"}}), true);
  // A second removal finds nothing and answers false instead of an error.
  EXPECT_EQ(ok("tray_remove_by_id", {{"id", "panel"}}), false);
  EXPECT_EQ(app_.menus().tray_icons().size(), 1u);
  // Removing by name closes the resource too, so the old id is no longer known.
  EXPECT_EQ(call("tray_get", {{"rid", tray}}).error(), "no resource with the id " + tray.dump());
}

TEST_F(MenuCommandsTest, TrayClicksReachThePage) {
  Json tray = ok("tray_new", {{"id", "panel"}});
  // The serial is the backend's name for the icon, as the rid is the page's; events go in by
  // serial and come out with the rid.
  auto serial = app_.menus().tray_icons().at(0).serial;
  ASSERT_TRUE(
      app_.menus().send_tray_event(serial, {.kind = TrayEvent::Kind::click, .x = 5, .y = 6}));
  ASSERT_TRUE(app_.menus().send_tray_event(
      serial, {.kind = TrayEvent::Kind::scroll, .delta = -3, .orientation = "vertical"}));
  // The scroll was sent without a place and reports 0, 0. Delta and orientation appear in the
  // scroll alone, not in the click.
  EXPECT_EQ(events(), (std::vector<Json>{
                          {{"event", "tray-icon-event"},
                           {"payload",
                            {{"rid", tray},
                             {"id", "panel"},
                             {"type", "click"},
                             {"position", {{"x", 5}, {"y", 6}}}}}},
                          {{"event", "tray-icon-event"},
                           {"payload",
                            {{"rid", tray},
                             {"id", "panel"},
                             {"type", "scroll"},
                             {"position", {{"x", 0}, {"y", 0}}},
                             {"delta", -3},
                             {"orientation", "vertical"}}}},
                      }));
  // The page going takes its tray icons with it.
  ASSERT_TRUE(app_.handle().window("main")->navigate("https://panel.example/next"));
  EXPECT_TRUE(app_.menus().tray_icons().empty());
  // The old serial finds no icon any more, and the answer is false.
  EXPECT_FALSE(app_.menus().send_tray_event(serial, {}));
}

TEST_F(MenuCommandsTest, TrayRefusals) {
  Json item = ok("menu_new_item", {{"text", "Item"}});
  Json tray = ok("tray_new", {{"id", "panel"}});
  const std::string a = "invalid args ";
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  // The first case relies on the icon made above, whose name is taken. The item stands in for a
  // wrong kind of resource: it is neither a menu nor a tray icon.
  std::vector<Case> cases = {
      {"tray_new",
       {{"id", "panel"}},
       a + "`id` for command `tray_new`: a tray icon `panel` exists already"},
      {"tray_new",
       {{"menu", item}},
       a + "`menu` for command `tray_new`: the item is not a menu or submenu"},
      {"tray_new",
       {{"tooltip", std::string(1001, 't')}},
       a + "`tooltip` for command `tray_new`: longer than 1000 bytes"},
      {"tray_new",
       {{"menuOnLeftClick", "yes"}},
       a + "`menuOnLeftClick` for command `tray_new`: expected a boolean"},
      {"tray_set_visible",
       {{"rid", tray}},
       a + "`visible` for command `tray_set_visible`: command tray_set_visible missing required "
           "key visible"},
      {"tray_set_title",
       {{"rid", item}, {"title", "x"}},
       "the resource " + item.dump() + " is not a tray icon"},
      {"tray_get_by_id", Json::object(),
       a + "`id` for command `tray_get_by_id`: command tray_get_by_id missing required key id"},
  };
  // Taken before the table, so the last count covers the refused arguments and the backend failure
  // together.
  std::size_t before = resources();
  for (auto& [command, args, error] : cases) {
    auto answer = call(command, args);
    ASSERT_FALSE(answer) << command << " " << args.dump();
    EXPECT_EQ(answer.error(), error) << command << " " << args.dump();
  }
  // Set after the table, so the refusals above do not depend on it. The backend's message then
  // reaches the page unchanged, without the invalid args prefix.
  app_.menus().fail_tray("the desktop has no tray");
  EXPECT_EQ(call("tray_new", {{"id", "second"}}).error(), "the desktop has no tray");
  EXPECT_EQ(resources(), before);
  // The failed icon left its name unused as well as its resource.
  EXPECT_EQ(ok("tray_get_by_id", {{"id", "second"}}), nullptr);
}

TEST_F(MenuCommandsTest, IconsComeFromImages) {
  // Two pixels of four bytes each, hence eight values.
  Json image = ok("image_new", {{"width", 2}, {"height", 1}, {"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}});
  // One pixel wider than an icon may be: 513 * 4 values for a single row. The image itself is
  // accepted; it is refused later, when used as an icon.
  Json wide = ok("image_new",
                 {{"width", 513}, {"height", 1}, {"rgba", Json(std::vector<int>(513 * 4, 0))}});
  Json menu = ok("menu_new", {{"items", {{{"kind", "icon"}, {"text", "Logo"}, {"icon", image}}}}});
  Json logo = ok("menu_items", {{"rid", menu}})[0];
  EXPECT_EQ(logo["kind"], "icon");
  EXPECT_EQ(logo["icon"], true);
  // Null takes the icon away; the item stays an icon item, and its flag turns false.
  ok("menu_item_set_icon", {{"rid", logo["rid"]}, {"icon", nullptr}});
  EXPECT_EQ(ok("menu_items", {{"rid", menu}})[0]["icon"], false);

  Json tray = ok("tray_new", {{"icon", image}});
  auto icon = app_.menus().tray_icons().at(0).state.icon;
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 2u);
  // The pixels reach the backend unchanged and in the same order.
  EXPECT_EQ(icon->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // The icon is a copy: closing the image keeps it.
  ok("resources_close", {{"rid", image}});
  // The page's view still reports an icon although the image it came from is closed.
  EXPECT_EQ(ok("tray_get", {{"rid", tray}})["icon"], true);
  ok("tray_set_icon", {{"rid", tray}, {"icon", nullptr}});
  EXPECT_EQ(app_.menus().tray_icons().at(0).state.icon, nullptr);

  const std::string a = "invalid args ";
  // The id exists but belongs to a menu, which gives another error than an unknown id.
  EXPECT_EQ(call("tray_set_icon", {{"rid", tray}, {"icon", menu}}).error(),
            "the resource " + menu.dump() + " is not an image");
  EXPECT_EQ(call("tray_set_icon", {{"rid", tray}, {"icon", wide}}).error(),
            "an icon is 1 to 512 pixels wide and high");
  // The image was closed further up, so its id is unknown by now.
  EXPECT_EQ(call("menu_item_set_icon", {{"rid", logo["rid"]}, {"icon", image}}).error(),
            a + "`icon` for command `menu_item_set_icon`: no resource with the id " + image.dump());
  EXPECT_EQ(call("menu_new_item", {{"kind", "icon"}, {"text", "x"}, {"icon", "logo"}}).error(),
            a + "`icon` for command `menu_new_item`: expected the id of an image");
  // Refused even for null: the kind of the target matters, not just the value given.
  EXPECT_EQ(
      call("menu_item_set_icon", {{"rid", menu}, {"icon", nullptr}}).error(),
      a + "`icon` for command `menu_item_set_icon`: only an icon item has an icon, not a menu");
}

}  // namespace
}  // namespace framework
