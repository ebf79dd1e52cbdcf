/*
 * Pins down the rules of the menu model without a desktop: accelerator parsing, icon sizes, the
 * shape and limits of the tree, and who hears of changes and activations. The tests build trees
 * from nodes made by one helper and then compare the exact error texts, so rewording a message in
 * the model breaks them. The tree tests depend on their order of steps: nodes are attached, moved
 * and closed along the way, and later checks rest on where each node then sits.
 */
#include "framework/menu_model.h"

#include <gtest/gtest.h>

namespace framework {
namespace {

// Unwraps the result so that tests can chain calls on the node. The error text is read only if the
// check fails, because gtest evaluates the streamed message on the failure branch alone.
std::shared_ptr<MenuNode> node(MenuKind kind, std::string text = "item", std::string id = "") {
  auto made = MenuNode::make({.kind = kind, .id = std::move(id), .text = std::move(text)});
  EXPECT_TRUE(made) << made.error();
  return *made;
}

TEST(Accelerator, ReadsWhatPagesWrite) {
  struct Case {
    const char* text;
    const char* canonical;
  };
  // Each canonical text shows a rule of the output: modifiers come out in a fixed order whatever
  // the input order, so shift+alt+ctrl+1 becomes Ctrl+Alt+Shift+1, and letter case is normalised.
  // In Ctrl++ the last plus is the key itself and is written as Plus.
  for (auto [text, canonical] : {
           Case{"Ctrl+Shift+S", "Ctrl+Shift+S"},
           Case{"CmdOrCtrl+q", "Ctrl+Q"},
           Case{"shift+alt+ctrl+1", "Ctrl+Alt+Shift+1"},
           Case{"F5", "F5"},
           Case{"f24", "F24"},
           Case{"Alt+Enter", "Alt+Enter"},
           Case{"Ctrl++", "Ctrl+Plus"},
           Case{"Super+pageup", "Super+PageUp"},
           Case{"Cmd+Left", "Super+Left"},
       }) {
    auto accelerator = parse_accelerator(text);
    ASSERT_TRUE(accelerator) << text << ": " << accelerator.error();
    EXPECT_EQ(accelerator_text(*accelerator), canonical) << text;
  }
}

TEST(Accelerator, RefusesWhatIsNoKeyCombination) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Parts before the last plus are read as modifiers, which is why Ctrl+A+B complains about A and
  // not about B. Function keys run from F1 to F24 and take no leading zero, so F0, F05 and F25 are
  // all unknown keys.
  for (auto [text, error] : {
           Case{"", "invalid accelerator ``: expected modifiers and a key such as Ctrl+Shift+S"},
           Case{"Ctrl+", "invalid accelerator `Ctrl+`: no key after the last +"},
           Case{"Hyper+A", "invalid accelerator `Hyper+A`: unknown modifier `Hyper`"},
           Case{"Ctrl+AB", "invalid accelerator `Ctrl+AB`: unknown key `AB`"},
           Case{"F25", "invalid accelerator `F25`: unknown key `F25`"},
           Case{"F0", "invalid accelerator `F0`: unknown key `F0`"},
           Case{"F05", "invalid accelerator `F05`: unknown key `F05`"},
           Case{"Ctrl+A+B", "invalid accelerator `Ctrl+A+B`: unknown modifier `A`"},
       }) {
    auto accelerator = parse_accelerator(text);
    ASSERT_FALSE(accelerator) << text;
    EXPECT_EQ(accelerator.error(), error);
  }
}

TEST(MenuIcon, PixelCountMustMatchTheSize) {
  // Four bytes a pixel: 2 x 1 needs 8 bytes and passes, while 2 x 2 needs 16 and the same 8 are
  // refused.
  EXPECT_TRUE(make_icon(2, 1, std::vector<std::uint8_t>(8)));
  EXPECT_EQ(make_icon(2, 2, std::vector<std::uint8_t>(8)).error(),
            "an icon of 2 x 2 pixels has 16 bytes of RGBA, not 8");
  EXPECT_EQ(make_icon(0, 1, {}).error(), "an icon is 1 to 512 pixels wide and high");
  // The buffer has the right length for 513 x 1, so the size limit is the one thing left to refuse
  // it.
  EXPECT_EQ(make_icon(513, 1, std::vector<std::uint8_t>(513 * 4)).error(),
            "an icon is 1 to 512 pixels wide and high");
}

TEST(MenuTree, InsertRefusesWhatWouldNotBeATree) {
  auto menu = node(MenuKind::menu);
  auto file = node(MenuKind::submenu, "File");
  auto recent = node(MenuKind::submenu, "Recent");
  auto open = node(MenuKind::text, "Open");
  ASSERT_TRUE(menu->append(file));
  ASSERT_TRUE(file->append(recent));
  ASSERT_TRUE(file->append(open));

  EXPECT_EQ(open->append(node(MenuKind::text)).error(), "a text holds no items");
  EXPECT_EQ(menu->append(node(MenuKind::menu)).error(),
            "a menu cannot be an item; make a submenu instead");
  // The item sits in File, not in this menu, yet it is refused all the same: a node has at most
  // one parent, and moving it takes a remove first.
  EXPECT_EQ(menu->append(open).error(), "the item is in a menu already; remove it there first");
  // A submenu into itself or below itself would make a loop.
  auto loose = node(MenuKind::submenu, "Loose");
  EXPECT_EQ(loose->append(loose).error(), "a submenu cannot hold itself");
  // File has to leave the menu first. While it still had a parent, the next append would break the
  // rule against two parents as well, and the loop check could not be told apart.
  ASSERT_TRUE(menu->remove(file));
  EXPECT_EQ(recent->append(file).error(), "a submenu cannot hold itself");
  // The menu is empty again, so position 0 equals its size and is the one valid place. Inserting
  // at the size appends; anything beyond it is an error.
  EXPECT_EQ(menu->insert(1, file).error(), "position 1 is past the 0 items of the menu");
  EXPECT_TRUE(menu->insert(0, file));
  EXPECT_EQ(file->parent(), menu);
}

TEST(MenuTree, NestingAndWidthAreBounded) {
  // Built from the bottom up and from the top down: both reach the same bound.
  auto top = node(MenuKind::menu);
  std::shared_ptr<MenuNode> deepest = top;
  // The first submenu hangs directly in the menu and counts as level 1, so the loop ends with a
  // submenu at the deepest level allowed.
  for (std::size_t level = 1; level <= kMaxMenuDepth; ++level) {
    auto sub = node(MenuKind::submenu);
    ASSERT_TRUE(deepest->append(sub)) << level;
    deepest = sub;
  }
  EXPECT_EQ(deepest->append(node(MenuKind::submenu)).error(), "submenus nest at most 8 deep");
  // The bound counts submenus, so a plain item still fits into the deepest one.
  EXPECT_TRUE(deepest->append(node(MenuKind::text)));

  auto chain = node(MenuKind::submenu);
  // The chain starts with one submenu and each pass wraps another around it. Starting at 1 and
  // stopping below the limit gives seven wraps, eight submenus in all.
  for (std::size_t level = 1; level < kMaxMenuDepth; ++level) {
    auto outer = node(MenuKind::submenu);
    ASSERT_TRUE(outer->append(chain));
    chain = outer;
  }
  // Eight submenus, one in the other: a ninth around them fits only while it is in no menu.
  auto holder = node(MenuKind::submenu);
  ASSERT_TRUE(holder->append(chain));
  // The added subtree's own depth must count here: the holder would sit at level 1, but the chain
  // inside it reaches level 9.
  EXPECT_EQ(node(MenuKind::menu)->append(holder).error(), "submenus nest at most 8 deep");
  // The chain must leave the holder before it can go into another menu. Without the ninth submenu
  // it fits exactly.
  ASSERT_TRUE(holder->remove(chain));
  EXPECT_TRUE(node(MenuKind::menu)->append(chain));

  auto wide = node(MenuKind::menu);
  for (std::size_t i = 0; i < kMaxMenuChildren; ++i) {
    ASSERT_TRUE(wide->append(node(MenuKind::separator)));
  }
  EXPECT_EQ(wide->append(node(MenuKind::separator)).error(), "a menu holds at most 200 items");
}

TEST(MenuTree, TextsAreBounded) {
  EXPECT_EQ(MenuNode::make({.text = std::string(kMaxMenuTextBytes + 1, 'a')}).error(),
            "the text is longer than 1000 bytes");
  EXPECT_EQ(MenuNode::make({.id = std::string(kMaxMenuTextBytes + 1, 'a')}).error(),
            "the id is longer than 1000 bytes");
  auto item = node(MenuKind::text);
  // The limit holds for later changes as well as for creation, and a refused change leaves the old
  // text in place.
  EXPECT_EQ(item->set_text(std::string(kMaxMenuTextBytes + 1, 'a')).error(),
            "the text is longer than 1000 bytes");
  EXPECT_EQ(item->text(), "item");
}

TEST(MenuTree, ChangesFitTheKind) {
  auto separator = node(MenuKind::separator);
  auto text = node(MenuKind::text);
  // Setters refuse a property that the kind does not have instead of ignoring the call, so a
  // caller learns of the mistake.
  EXPECT_EQ(separator->set_text("x").error(), "a separator has no text");
  EXPECT_EQ(text->set_checked(true).error(), "only a check item is checked, not a text");
  EXPECT_EQ(text->set_icon(nullptr).error(), "only an icon item has an icon, not a text");
  EXPECT_EQ(node(MenuKind::submenu)->set_accelerator(Accelerator{.key = "A"}).error(),
            "a submenu has no accelerator");
  EXPECT_EQ(node(MenuKind::menu)->set_enabled(false).error(), "a menu cannot be disabled");
}

TEST(MenuTree, FindRemoveAndSnapshot) {
  auto menu = node(MenuKind::menu);
  auto file = node(MenuKind::submenu, "File", "file");
  auto save = node(MenuKind::text, "Save", "save");
  // Ids need not be unique; the second item repeats the id on purpose to show which one a search
  // returns.
  auto second_save = node(MenuKind::text, "Save too", "save");
  ASSERT_TRUE(menu->append(file));
  ASSERT_TRUE(file->append(save));
  ASSERT_TRUE(menu->append(second_save));
  EXPECT_EQ(menu->find("save"), save);  // depth first: the one inside File comes first
  EXPECT_EQ(menu->find("missing"), nullptr);
  EXPECT_EQ(menu->find_serial(save->serial()), save);

  MenuSnapshot snapshot = menu->snapshot();
  ASSERT_EQ(snapshot.children.size(), 2u);
  EXPECT_EQ(snapshot.children[0].text, "File");
  ASSERT_EQ(snapshot.children[0].children.size(), 1u);
  // The snapshot refers to its node weakly: the reference must be locked before use, and a
  // snapshot does not keep a removed node alive.
  EXPECT_EQ(snapshot.children[0].children[0].node.lock(), save);

  // A position out of range gives null rather than an error, whereas a valid one hands the removed
  // node back to the caller.
  EXPECT_EQ(menu->remove_at(5), nullptr);
  EXPECT_EQ(menu->remove_at(1), second_save);
  EXPECT_EQ(second_save->parent(), nullptr);
  EXPECT_EQ(menu->remove(second_save).error(), "the item is not in this menu");
  EXPECT_EQ(menu->items().size(), 1u);
}

TEST(MenuTree, WatchersOfEveryMenuAboveHearAChange) {
  auto menu = node(MenuKind::menu);
  auto file = node(MenuKind::submenu, "File");
  auto save = node(MenuKind::text, "Save");
  ASSERT_TRUE(menu->append(file));
  ASSERT_TRUE(file->append(save));
  int heard = 0;
  // The watcher is on the top menu while the changes happen two levels down, so each count shows a
  // notice that climbed through File.
  menu->watch([&] { ++heard; });
  ASSERT_TRUE(save->set_text("Save as"));
  EXPECT_EQ(heard, 1);
  ASSERT_TRUE(save->set_text("Save as"));  // no change, nothing to hear
  EXPECT_EQ(heard, 1);
  // The removal itself is heard once. After it the item has no parent, so its next change has no
  // way up to this menu.
  ASSERT_TRUE(file->remove(save));
  EXPECT_EQ(heard, 2);
  ASSERT_TRUE(save->set_text("elsewhere"));
  EXPECT_EQ(heard, 2);
}

TEST(MenuTree, ActivationTurnsCheckItemsAndSkipsWhatCannotBeChosen) {
  auto check = *MenuNode::make({.kind = MenuKind::check, .text = "Wrap", .checked = true});
  std::vector<bool> seen;
  check->set_on_activated([&](MenuNode& item) { seen.push_back(item.checked()); });
  check->activate();
  check->activate();
  // The state turns before the handler runs. The item starts checked, so the first activation
  // shows false and the second true.
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));

  int activated = 0;
  for (auto kind : {MenuKind::separator, MenuKind::submenu, MenuKind::menu}) {
    auto item = node(kind);
    // Setting a handler is accepted on these kinds; it is the activation that does nothing.
    item->set_on_activated([&](MenuNode&) { ++activated; });
    item->activate();
  }
  auto disabled = *MenuNode::make({.text = "Off", .enabled = false});
  disabled->set_on_activated([&](MenuNode&) { ++activated; });
  disabled->activate();
  EXPECT_EQ(activated, 0);
}

TEST(MenuTree, AClosedNodeLeavesItsMenuAndIsNoLongerActivated) {
  auto menu = node(MenuKind::menu);
  auto item = node(MenuKind::text);
  ASSERT_TRUE(menu->append(item));
  int heard_by_menu = 0;
  int heard_by_item = 0;
  int activated = 0;
  menu->watch([&] { ++heard_by_menu; });
  item->watch([&] { ++heard_by_item; });
  item->set_on_activated([&](MenuNode&) { ++activated; });
  item->close();
  EXPECT_TRUE(item->closed());
  EXPECT_TRUE(menu->items().empty());
  // The menu hears of the closing exactly once, while for the item's own watcher the test asks for
  // at least one notice and leaves the number open.
  EXPECT_EQ(heard_by_menu, 1);
  EXPECT_GE(heard_by_item, 1);
  // Kept as the baseline, because the number of notices during closing is not fixed; what matters
  // is that none follow.
  int after_close = heard_by_item;
  item->activate();
  EXPECT_EQ(activated, 0);
  (void)item->set_text("later");
  EXPECT_EQ(heard_by_item, after_close);
  EXPECT_EQ(menu->append(item).error(), "the menu or the item has been closed");
}

TEST(MenuTree, DefaultMenuHasTheEditingActions) {
  MenuSnapshot menu = make_default_menu()->snapshot();
  ASSERT_EQ(menu.children.size(), 1u);
  EXPECT_EQ(menu.children[0].text, "Edit");
  std::vector<std::string> ids;
  for (auto& item : menu.children[0].children) {
    ids.push_back(item.id);
  }
  EXPECT_EQ(ids,
            (std::vector<std::string>{"undo", "redo", "", "cut", "copy", "paste", "select-all"}));
  // Index 4 in the list of ids above is copy, so adding or moving an entry before it changes what
  // this line checks.
  EXPECT_EQ(accelerator_text(*menu.children[0].children[4].accelerator), "Ctrl+C");
}

}  // namespace
}  // namespace framework
