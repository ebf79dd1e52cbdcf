// The window and webview command groups on the headless backend: argument and answer shapes.
#include <gtest/gtest.h>

#include "framework/headless/headless_app.h"

namespace framework {
namespace {

using headless::App;

// Says yes to whatever it is asked, so the tests reach the commands themselves instead of stopping
// at a permission refusal.
bool any_page(std::string_view, std::string_view, std::string_view) {
  return true;
}

// The work area starts 30 pixels down and is 30 shorter than the monitor (30 + 1050 = 1080), so an
// answer that mixes up the two rectangles does not compare equal.
const Monitor kLeft{.name = "left",
                    .position = {0, 0},
                    .size = {1920, 1080},
                    .work_position = {0, 30},
                    .work_size = {1920, 1050},
                    .scale_factor = 1};
// Begins at x 1920, exactly where the left monitor ends, so the two share an edge without
// overlapping. Its scale of 2 sets it apart from the left one.
const Monitor kRight{.name = "right",
                     .position = {1920, 0},
                     .size = {2560, 1440},
                     .work_position = {1920, 0},
                     .work_size = {2560, 1440},
                     .scale_factor = 2};

// The expected answer nests work_position and work_size under "workArea" and uses camel case keys,
// unlike the flat Monitor struct.
const Json kLeftJson = {
    {"name", "left"},
    {"position", {{"x", 0}, {"y", 0}}},
    {"size", {{"width", 1920}, {"height", 1080}}},
    {"workArea",
     {{"position", {{"x", 0}, {"y", 30}}}, {"size", {{"width", 1920}, {"height", 1050}}}}},
    {"scaleFactor", 1.0}};
const Json kRightJson = {
    {"name", "right"},
    {"position", {{"x", 1920}, {"y", 0}}},
    {"size", {{"width", 2560}, {"height", 1440}}},
    {"workArea",
     {{"position", {{"x", 1920}, {"y", 0}}}, {"size", {{"width", 2560}, {"height", 1440}}}}},
    {"scaleFactor", 2.0}};

// Builds a new app with two windows for each test, so changes made by one test do not reach the
// next. The windows differ in most of the states read below, which makes a command that ignores
// its label argument give a wrong answer.
class WindowCommandsTest : public ::testing::Test {
 protected:
  WindowCommandsTest() : app_(headless::Options{.permits = any_page}) {
    EXPECT_TRUE(app_.handle().create_window({.label = "main",
                                             .url = "https://panel.example/",
                                             .title = "Panel",
                                             .inner_size = {1280, 800},
                                             .maximized = true}));
    EXPECT_TRUE(app_.handle().create_window({.label = "private-2",
                                             .url = "https://panel.example/",
                                             .inner_size = {400, 300},
                                             .visible = false,
                                             .focused = false}));
    // The second argument is the index of the primary monitor, here kRight. The primary is
    // deliberately not the first one, nor the one that "main" stands on.
    app_.set_monitors({kLeft, kRight}, 1);
    app_.set_cursor(PixelPoint{17, 23});
    // The outer geometry follows from these values: size 1280 + 2 by 800 + 31 gives 1282 by 831,
    // and position 40 - 1, 60 - 30 gives 39, 30.
    app_.change_record("main", [](headless::WindowRecord& r) {
      r.position = {40, 60};
      r.frame = {2, 31};
      r.frame_offset = {-1, -30};
      r.dark = true;
    });
    // At x 2000 this window lies on the right monitor. With a scale of 2 its inner size of 400 by
    // 300 is read back as 800 by 600.
    app_.change_record("private-2", [](headless::WindowRecord& r) {
      r.position = {2000, 100};
      r.scale_factor = 2;
      // The table below expects this window not to be maximizable either, although only resizable
      // is cleared here. Minimizable stays true.
      r.resizable = false;
      r.closable = false;
      r.enabled = false;
      r.always_on_top = true;
      r.minimized = true;
      r.webview_position = {0, 24};
    });
  }
  App app_;
};

struct Case {
  const char* command;
  Json args;
  // In the table of failing calls this holds the expected error text instead of an answer.
  Json answer;
};

TEST_F(WindowCommandsTest, ReadOutsOfTheCallingWindowAndOfANamedOne) {
  // Passing a label picks the window to read. Without it the command reads the window that made
  // the call, which is "main" throughout.
  const Json other = {{"label", "private-2"}};
  // Monitor lookup counts the left and top edges as inside and the right and bottom edges as
  // outside: x 1919.5 is still the left monitor, 1920 is the right one, and y 1080 is just below
  // the left one. A point on no monitor answers null, not an error.
  const Case cases[] = {
      {"window_list", Json::object(), {"main", "private-2"}},
      {"window_title", Json::object(), "Panel"},
      {"window_title", other, ""},
      {"window_theme", Json::object(), "dark"},
      {"window_theme", other, "light"},
      {"window_inner_size", Json::object(), {{"width", 1280}, {"height", 800}}},
      {"window_inner_size", other, {{"width", 800}, {"height", 600}}},
      {"window_outer_size", Json::object(), {{"width", 1282}, {"height", 831}}},
      {"window_inner_position", Json::object(), {{"x", 40}, {"y", 60}}},
      {"window_outer_position", Json::object(), {{"x", 39}, {"y", 30}}},
      {"window_scale_factor", Json::object(), 1.0},
      {"window_scale_factor", other, 2.0},
      {"window_current_monitor", Json::object(), kLeftJson},
      {"window_current_monitor", other, kRightJson},
      {"window_primary_monitor", Json::object(), kRightJson},
      {"window_available_monitors", Json::object(), {kLeftJson, kRightJson}},
      {"window_monitor_from_point", {{"x", 1919.5}, {"y", 0}}, kLeftJson},
      {"window_monitor_from_point", {{"x", 1920}, {"y", 1439}}, kRightJson},
      {"window_monitor_from_point", {{"x", 100}, {"y", 1080}}, nullptr},
      {"window_monitor_from_point", {{"x", -1}, {"y", 5}}, nullptr},
      {"window_cursor_position", Json::object(), {{"x", 17}, {"y", 23}}},
      {"window_is_fullscreen", Json::object(), false},
      {"window_is_minimized", Json::object(), false},
      {"window_is_minimized", other, true},
      {"window_is_maximized", Json::object(), true},
      {"window_is_maximized", other, false},
      {"window_is_focused", Json::object(), true},
      {"window_is_focused", other, false},
      {"window_is_decorated", Json::object(), true},
      {"window_is_resizable", other, false},
      {"window_is_maximizable", Json::object(), true},
      {"window_is_maximizable", other, false},
      {"window_is_minimizable", other, true},
      {"window_is_closable", Json::object(), true},
      {"window_is_closable", other, false},
      {"window_is_visible", Json::object(), true},
      {"window_is_visible", other, false},
      {"window_is_enabled", other, false},
      {"window_is_always_on_top", Json::object(), false},
      {"window_is_always_on_top", other, true},
      {"window_native_display", Json::object(), "headless"},
      {"webview_list",
       Json::object(),
       {{{"label", "main"}, {"windowLabel", "main"}},
        {{"label", "private-2"}, {"windowLabel", "private-2"}}}},
      {"webview_position", Json::object(), {{"x", 0}, {"y", 0}}},
      {"webview_position", other, {{"x", 0}, {"y", 24}}},
      {"webview_size", Json::object(), {{"width", 1280}, {"height", 800}}},
      {"webview_size", other, {{"width", 800}, {"height", 600}}},
  };
  for (const Case& c : cases) {
    auto answer = app_.invoke("main", "", c.command, c.args);
    // Has to be ASSERT, since the next line dereferences the answer and there is none after a
    // failure.
    ASSERT_TRUE(answer.has_value()) << c.command << " " << c.args << ": " << answer.error();
    EXPECT_EQ(*answer, c.answer) << c.command << " " << c.args;
  }
  // The identifier has no fixed value to compare with, so only its type is checked and that the
  // two windows have different ones.
  auto id = app_.invoke("main", "", "window_native_id");
  ASSERT_TRUE(id.has_value());
  EXPECT_TRUE(id->is_number_unsigned());
  EXPECT_NE(*id, app_.invoke("main", "", "window_native_id", other).value());
}

TEST_F(WindowCommandsTest, ErrorsOfArgumentsAndOfTheDisplay) {
  // Messages are compared word for word, so a change of wording in a command shows up here. They
  // cover an unknown label, a wrong type, a missing key and a call that is switched off by
  // default.
  const Case cases[] = {
      {"window_title", {{"label", "nobody"}}, "there is no window with the label `nobody`"},
      {"window_is_visible",
       {{"label", 3}},
       "invalid args `label` for command `window_is_visible`: invalid type: integer `3`, "
       "expected a string"},
      {"webview_size", {{"label", "gone"}}, "there is no window with the label `gone`"},
      {"window_monitor_from_point",
       {{"x", 1}},
       "invalid args `y` for command `window_monitor_from_point`: command "
       "window_monitor_from_point missing required key y"},
      {"window_monitor_from_point",
       {{"x", "1"}, {"y", 2}},
       "invalid args `x` for command `window_monitor_from_point`: invalid type: string \"1\", "
       "expected f64"},
      {"webview_toggle_devtools", Json::object(), "the developer tools are off in this build"},
  };
  for (const Case& c : cases) {
    auto answer = app_.invoke("main", "", c.command, c.args);
    ASSERT_FALSE(answer.has_value()) << c.command << " " << c.args << ": " << *answer;
    EXPECT_EQ(answer.error(), c.answer.get<std::string>()) << c.command;
  }
  // With no cursor position the command fails, whereas the missing monitors below are successful
  // answers of null.
  app_.set_cursor(std::nullopt);
  EXPECT_EQ(app_.invoke("main", "", "window_cursor_position").error(),
            "the display has no pointer");
  // Only the left monitor remains and no index names a primary. The window "private-2" still sits
  // at x 2000, past the left monitor's end at 1920, so it has no current monitor.
  app_.set_monitors({kLeft}, std::nullopt);
  EXPECT_EQ(app_.invoke("main", "", "window_primary_monitor"), Json(nullptr));
  EXPECT_EQ(app_.invoke("main", "", "window_current_monitor", Json{{"label", "private-2"}}),
            Json(nullptr));
}

TEST_F(WindowCommandsTest, TheMaximizeToggleMaximisesAndRestores) {
  // The fixture creates "main" maximized, so the first toggle restores it and the second maximizes
  // it again. Success is answered with null, and the new state has to be read separately.
  EXPECT_EQ(app_.invoke("main", "", "window_toggle_maximize"), Json(nullptr));
  EXPECT_FALSE(app_.record("main")->maximized);
  EXPECT_EQ(app_.invoke("main", "", "window_is_maximized"), Json(false));
  EXPECT_EQ(app_.invoke("main", "", "window_toggle_maximize"), Json(nullptr));
  EXPECT_TRUE(app_.record("main")->maximized);
  // The label steers the toggle to the other window, which gets maximized even though the fixture
  // made it minimized and not resizable.
  EXPECT_EQ(app_.invoke("main", "", "window_toggle_maximize", Json{{"label", "private-2"}}),
            Json(nullptr));
  EXPECT_TRUE(app_.record("private-2")->maximized);
  // Copied into a local so that both iterators below come from the same vector. Taking the last
  // two entries needs at least two operations, which the toggles of "main" have recorded by now.
  // The toggle of "private-2" does not show up in this list.
  auto main_operations = app_.record("main")->operations;
  EXPECT_EQ(std::vector<std::string>(main_operations.end() - 2, main_operations.end()),
            std::vector<std::string>({"unmaximize", "maximize"}));
  // "main" is maximized again at this point, so the next toggle tries "unmaximize", the operation
  // set to fail. Its message must reach the caller unchanged.
  app_.fail_operation("main", "unmaximize", "the window manager refused");
  EXPECT_EQ(app_.invoke("main", "", "window_toggle_maximize").error(),
            "the window manager refused");
}

TEST_F(WindowCommandsTest, NothingButReadOutsAndTheToggleChangesAWindow) {
  // A copy of the record, not a reference to it; otherwise the comparison at the end would set the
  // list against itself.
  const auto before = *app_.record("main");
  for (const auto& [command, args] :
       std::vector<std::pair<std::string, Json>>{{"window_title", Json::object()},
                                                 {"window_is_visible", Json::object()},
                                                 {"webview_size", Json::object()},
                                                 {"webview_list", Json::object()},
                                                 {"window_current_monitor", Json::object()}}) {
    ASSERT_TRUE(app_.invoke("main", "", command, args).has_value()) << command;
  }
  // Compares the recorded operations only: a read-out may not add an entry to them.
  EXPECT_EQ(app_.record("main")->operations, before.operations);
}

TEST_F(WindowCommandsTest, DeveloperToolsOpenAndCloseOnlyWithDeveloperExtras) {
  // Without this flag the same command answers that the developer tools are off, as the test of
  // errors expects.
  app_.change_record("main", [](headless::WindowRecord& r) { r.developer_extras = true; });
  EXPECT_EQ(app_.invoke("main", "", "webview_toggle_devtools"), Json(nullptr));
  EXPECT_TRUE(app_.record("main")->devtools_open);
  EXPECT_EQ(app_.invoke("main", "", "webview_toggle_devtools"), Json(nullptr));
  EXPECT_FALSE(app_.record("main")->devtools_open);
}

TEST_F(WindowCommandsTest, AClosedWindowAnswersThatItIsGone) {
  // The handle is kept past the close to show the two different errors: a lookup by label no
  // longer finds the window, while the old handle reports that its window is closed.
  auto second = *app_.handle().window("private-2");
  ASSERT_TRUE(second.close());
  EXPECT_EQ(app_.invoke("main", "", "window_list"), Json({"main"}));
  EXPECT_EQ(app_.invoke("main", "", "window_title", Json{{"label", "private-2"}}).error(),
            "there is no window with the label `private-2`");
  EXPECT_EQ(second.state().error(), "the window `private-2` is closed");
}

}  // namespace
}  // namespace framework
