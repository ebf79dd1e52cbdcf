// The framework's own command tables and the resource table, on the headless backend.
#include "framework/commands/builtin_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "framework/headless/headless_app.h"
#include "framework/resources.h"

namespace framework {
namespace {

using headless::App;

// Admits each call whatever its arguments, so a failure in these tests comes from the command or
// the table and not from a refused permission.
bool any_page(std::string_view, std::string_view, std::string_view) {
  return true;
}

TEST(BuiltinCommandsTest, NamesAreUniqueAndCarryTheirGroupsPrefix) {
  std::set<std::string_view> seen;
  std::size_t total = 0;
  for (const BuiltinGroup& group : builtin_groups()) {
    for (const BuiltinCommand& command : group.commands) {
      // insert() gives false in `second` for a name that is already in the set, so a repeat fails
      // here whether it sits in one group or in two.
      EXPECT_TRUE(seen.insert(command.name).second) << command.name;
      EXPECT_TRUE(command.name.starts_with(std::string(group.name) + "_")) << command.name;
      const BuiltinCommand* found = find_builtin_command(command.name);
      ASSERT_NE(found, nullptr) << command.name;
      // Comparing `run` shows that the lookup finds this very command's function, not just some
      // entry.
      EXPECT_EQ(found->run, command.run) << command.name;
      ++total;
    }
  }
  EXPECT_EQ(builtin_commands().size(), total);
  EXPECT_EQ(find_builtin_command("app_nonexistent"), nullptr);
  EXPECT_EQ(find_builtin_command(""), nullptr);
}

TEST(BuiltinCommandsTest, TheGroupsHoldTheirNumberOfCommands) {
  // The sizes add up to the total checked below: 8 + 4 + 5 + 22 + 8 + 1 + 12 + 4 + 28 = 92. A
  // command added to a group changes both its row and that total.
  const std::pair<std::string_view, std::size_t> sizes[] = {
      {"app", 8},       {"event", 4}, {"image", 5},   {"menu", 22},   {"path", 8},
      {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28},
  };
  EXPECT_EQ(builtin_groups().size(), std::size(sizes));
  EXPECT_EQ(builtin_commands().size(), 92u);
  for (const auto& [name, size] : sizes) {
    // The search compares names, so the order of the groups does not matter. The iterator is
    // checked against end() of a second call, which needs both calls to give the same sequence.
    auto group = std::ranges::find(builtin_groups(), name, &BuiltinGroup::name);
    ASSERT_NE(group, builtin_groups().end()) << name;
    EXPECT_EQ(group->commands.size(), size) << name;
  }
}

// Every name of the list reaches a body of the framework: none falls through to the application's
// handler, which here answers every name it gets.
TEST(BuiltinCommandsTest, TheDispatcherServesEveryListedName) {
  // Declared before the app because the handler refers to it: the app is destroyed first.
  std::set<std::string> reached_handler;
  App app(headless::Options{.permits = any_page, .handler = [&](Invoke&& call) {
                              reached_handler.insert(call.command);
                              call.reply.resolve("from the handler");
                              return true;
                            }});
  ASSERT_TRUE(app.handle().create_window({.label = "main", .url = "https://panel.example/"}));
  for (const BuiltinCommand& command : builtin_commands()) {
    // The empty arguments make some commands fail, which is fine: an error passes too, as the
    // handler's own answer is the one thing ruled out.
    auto answer = app.invoke("main", "", command.name, Json::object());
    EXPECT_TRUE(!answer || *answer != Json("from the handler")) << command.name;
  }
  EXPECT_TRUE(reached_handler.empty());
  // The counter-check: an unlisted name does arrive at the handler, so the empty set above is not
  // due to a handler that is never called.
  EXPECT_EQ(app.invoke("main", "", "app_nonexistent"), Json("from the handler"));
}

// Raises a counter of the test while it lives and lowers it when destroyed, so a test can see the
// moment the last reference is gone. The size is merely reported; no such memory is allocated.
struct Counted final : Resource {
  static constexpr std::string_view kDescription = "a counted thing";
  explicit Counted(int& alive, std::size_t size = 0) : alive_(alive), size_(size) { ++alive_; }
  ~Counted() override { --alive_; }
  std::string_view description() const override { return kDescription; }
  std::size_t bytes() const override { return size_; }
  int& alive_;
  std::size_t size_;
};

// A second kind, for asking the table for a resource under the wrong type.
struct Other final : Resource {
  static constexpr std::string_view kDescription = "another thing";
  std::string_view description() const override { return kDescription; }
};

class ResourcesTest : public ::testing::Test {
 protected:
  ResourcesTest() : app_(headless::Options{.permits = any_page}) {
    EXPECT_TRUE(app_.handle().create_window({.label = "main", .url = "https://panel.example/"}));
    EXPECT_TRUE(app_.handle().create_window({.label = "second", .url = "https://panel.example/"}));
  }
  ResourceTable& table() { return app_.handle().resources(); }
  // Returns 0 when the table refuses, which cannot be mistaken for a real id because ids start at
  // 1.
  ResourceId add(std::string_view owner) {
    auto id = table().add(owner, std::make_shared<Counted>(alive_));
    EXPECT_TRUE(id.has_value());
    return id.value_or(0);
  }
  // Goes through the command as a page's call does, with `label` as the calling window, so
  // ownership is checked on the way.
  std::expected<Json, std::string> close(std::string_view label, ResourceId id) {
    return app_.invoke(label, "", "resources_close", Json{{"rid", id}});
  }

  // Must stay above app_: members are destroyed in reverse order, and resources still in the app's
  // table lower this counter as they go.
  int alive_ = 0;
  App app_;
};

TEST_F(ResourcesTest, IdsAreNumericAndNeverReused) {
  ResourceId first = add("main");
  ResourceId second = add("second");
  EXPECT_GE(first, 1u);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(close("main", first), Json(nullptr));
  // Both windows draw from one sequence. If first is 1, second is 2, and the next id is 3 although
  // 1 has been closed.
  EXPECT_EQ(add("main"), second + 1);
}

TEST_F(ResourcesTest, ClosingByIdEndsTheResourceOnce) {
  ResourceId id = add("main");
  ASSERT_EQ(alive_, 1);
  EXPECT_EQ(close("main", id), Json(nullptr));
  EXPECT_EQ(alive_, 0);
  EXPECT_EQ(close("main", id).error(), "no resource with the id " + std::to_string(id));
  EXPECT_EQ(close("main", 999999).error(), "no resource with the id 999999");
}

TEST_F(ResourcesTest, AWindowSeesOnlyItsOwnResources) {
  ResourceId id = add("main");
  // The other window gets the same message as for an id that does not exist, so the answer does
  // not tell it that the resource is there.
  EXPECT_EQ(close("second", id).error(), "no resource with the id " + std::to_string(id));
  EXPECT_FALSE(table().get<Counted>("second", id).has_value());
  EXPECT_TRUE(table().get<Counted>("main", id).has_value());
  EXPECT_EQ(alive_, 1);
}

TEST_F(ResourcesTest, AResourceOfAnotherKindIsNamedInTheError) {
  auto id = table().add("main", std::make_shared<Other>());
  ASSERT_TRUE(id.has_value());
  // The message names the kind that was asked for, not the kind that was found.
  EXPECT_EQ(table().get<Counted>("main", *id).error(),
            "the resource " + std::to_string(*id) + " is not a counted thing");
}

TEST_F(ResourcesTest, BadIdsAreArgumentErrors) {
  // A negative number, a text, a fraction and null fail as arguments, so the error names `rid`
  // instead of reporting an unknown resource.
  for (const Json& rid : {Json(-1), Json("1"), Json(1.5), Json(nullptr)}) {
    auto answer = app_.invoke("main", "", "resources_close", Json{{"rid", rid}});
    ASSERT_FALSE(answer.has_value()) << rid;
    EXPECT_TRUE(answer.error().starts_with("invalid args `rid` for command `resources_close`"))
        << answer.error();
  }
}

TEST_F(ResourcesTest, ANewDocumentOrAClosedWindowDropsWhatItsPageMade) {
  add("main");
  add("main");
  ResourceId kept = add("second");
  ASSERT_EQ(alive_, 3);
  ASSERT_TRUE(app_.handle().window("main")->navigate("https://panel.example/other"));
  EXPECT_EQ(alive_, 1);
  ResourceId made_later = add("main");
  ASSERT_TRUE(app_.handle().window("second")->close());
  // Still 1, but another one: the resource of "second" went with its window, and the one made
  // after the navigation stayed.
  EXPECT_EQ(alive_, 1);
  EXPECT_FALSE(table().find("second", kept).has_value());
  EXPECT_TRUE(table().find("main", made_later).has_value());
}

TEST_F(ResourcesTest, AWindowsPageHoldsABoundedNumberAndSize) {
  ResourceTable own;
  // These resources report a size of 0, so it is the limit on their number that is reached and not
  // the one on bytes.
  for (std::size_t i = 0; i < ResourceTable::kMaxPerWindow; ++i) {
    ASSERT_TRUE(own.add("main", std::make_shared<Counted>(alive_)).has_value());
  }
  auto refused = own.add("main", std::make_shared<Counted>(alive_));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "the window holds 4096 resources, the most it may");
  EXPECT_TRUE(own.add("second", std::make_shared<Counted>(alive_)).has_value());
  // Leaves the single resource of "second" and empties the budget of "main" for the size checks
  // below.
  own.drop_owner("main");
  EXPECT_EQ(own.size(), 1u);

  ASSERT_TRUE(
      own.add("main", std::make_shared<Counted>(alive_, ResourceTable::kMaxBytesPerWindow - 10)));
  // With 10 bytes left, 11 are refused and 10 still fit: the limit itself is allowed, and a
  // refused resource uses up nothing.
  auto too_big = own.add("main", std::make_shared<Counted>(alive_, 11));
  ASSERT_FALSE(too_big.has_value());
  EXPECT_EQ(too_big.error(), "the window's resources would take more than 64 MiB");
  EXPECT_TRUE(own.add("main", std::make_shared<Counted>(alive_, 10)).has_value());
}

// An icon given to a menu item or a tray icon is a copy of the image's pixels: the copies count
// against the page's 64 MiB however they come (a new item, a changed icon), and are given back as
// they go.
TEST_F(ResourcesTest, IconCopiesCountAgainstThePagesBudget) {
  // 512 * 512 pixels of 4 bytes are 1,048,576 bytes, exactly 1 MiB.
  Json pixels = Json::array();
  for (int i = 0; i < 512 * 512 * 4; ++i) {
    pixels.push_back(7);
  }
  auto image =
      app_.invoke("main", "", "image_new", Json{{"rgba", pixels}, {"width", 512}, {"height", 512}});
  ASSERT_TRUE(image.has_value()) << image.error();
  const std::string over = "the window's resources would take more than 64 MiB";
  // 1 MiB of the image; each icon copy 1 MiB more.
  std::vector<Json> items;
  // The image and 62 copies make 63 MiB. A further copy would bring the pixels to exactly 64 MiB,
  // so its refusal below shows that more than the pixels is counted.
  for (int i = 0; i < 62; ++i) {
    auto item = app_.invoke("main", "", "menu_new_item", Json{{"kind", "icon"}, {"text", "x"}});
    ASSERT_TRUE(item.has_value()) << item.error();
    ASSERT_EQ(app_.invoke("main", "", "menu_item_set_icon", Json{{"rid", *item}, {"icon", *image}}),
              Json(nullptr))
        << i;
    items.push_back(*item);
  }
  // Made without an icon, this item still fits, so the refusal that follows is due to the icon
  // alone.
  auto last = app_.invoke("main", "", "menu_new_item", Json{{"kind", "icon"}, {"text", "x"}});
  ASSERT_TRUE(last.has_value()) << last.error();
  auto refused =
      app_.invoke("main", "", "menu_item_set_icon", Json{{"rid", *last}, {"icon", *image}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().ends_with(over)) << refused.error();
  auto with_icon = app_.invoke("main", "", "menu_new_item",
                               Json{{"kind", "icon"}, {"text", "y"}, {"icon", *image}});
  ASSERT_FALSE(with_icon.has_value());
  EXPECT_NE(with_icon.error().find(over), std::string::npos) << with_icon.error();
  // An icon taken away gives its memory back; another window has a budget of its own.
  EXPECT_EQ(
      app_.invoke("main", "", "menu_item_set_icon", Json{{"rid", items[0]}, {"icon", nullptr}}),
      Json(nullptr));
  // Taking the icon from items[0] went from 63 MiB to 62, so the copy refused before now fits.
  EXPECT_EQ(app_.invoke("main", "", "menu_item_set_icon", Json{{"rid", *last}, {"icon", *image}}),
            Json(nullptr));
  EXPECT_TRUE(app_.invoke("second", "", "image_new",
                          Json{{"rgba", pixels}, {"width", 512}, {"height", 512}})
                  .has_value());
  // A closed item's icon goes with it.
  EXPECT_EQ(close("main", items[1].get<ResourceId>()), Json(nullptr));
  EXPECT_EQ(
      app_.invoke("main", "", "menu_item_set_icon", Json{{"rid", items[0]}, {"icon", *image}}),
      Json(nullptr));
}

}  // namespace
}  // namespace framework
