#include "src/main/window_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "framework/headless/headless_app.h"
#include "src/main/command_router.h"
#include "src/main/init_script.h"
#include "src/main/start_address.h"
#include "web/scripts.h"

namespace {

using framework::Json;

const std::string kPanelHost(build_settings::kPanelHost);
const std::string kOwnPage = "https://" + kPanelHost + "/app/ovel-dwell-pa";

TEST(WindowSize, DefaultsAndClamps) {
  struct Case {
    std::optional<double> width, height;
    const shell::SizeLimits& limits;
    double expected_width, expected_height;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, shell::kWindowCtlSizeLimits, 1280, 800},
      {100, 100, shell::kWindowCtlSizeLimits, 320, 240},
      {9000, 9000, shell::kWindowCtlSizeLimits, 7680, 4320},
      {1000.5, 600.25, shell::kWindowCtlSizeLimits, 1000.5, 600.25},
      {-5, 320, shell::kWindowCtlSizeLimits, 320, 320},
      {std::nullopt, 100, shell::kWindowCtlSizeLimits, 1280, 240},
      {std::nullopt, std::nullopt, shell::kFurtherWindowSizeLimits, 1280, 800},
      {100, 100, shell::kFurtherWindowSizeLimits, 480, 360},
      {9000, 9000, shell::kFurtherWindowSizeLimits, 7680, 4320},
      {479.5, 4319.5, shell::kFurtherWindowSizeLimits, 480, 4319.5},
  };
  for (const Case& c : cases) {
    framework::Size size = shell::clamp_window_size(c.width, c.height, c.limits);
    EXPECT_EQ(size.width, c.expected_width) << c.width.value_or(-1);
    EXPECT_EQ(size.height, c.expected_height) << c.height.value_or(-1);
  }
}

TEST(FurtherWindowLabel, KeepsAsciiLettersDigitsDashAndUnderscoreUpTo48) {
  const std::string sixty(60, 'a');
  const std::string late_cut = "!" + std::string(47, 'b') + "!!cd";
  const std::pair<std::optional<std::string_view>, std::string> cases[] = {
      {std::nullopt, "orvik-game"},
      {"", "orvik-game"},
      {"!!!", "orvik-game"},
      {"my window!", "mywindow"},
      {"Straße-1", "Strae-1"},
      {"orvik-battle-7", "orvik-battle-7"},
      {"private_A-9", "private_A-9"},
      {sixty, std::string(48, 'a')},
      {late_cut, std::string(47, 'b') + "c"},
      {"main", "main"},
      {"جنگ", "orvik-game"},
  };
  for (const auto& [label, expected] : cases) {
    EXPECT_EQ(shell::further_window_label(label), expected) << label.value_or("<absent>");
  }
}

class WindowCtlTest : public ::testing::Test {
 protected:
  WindowCtlTest() {
    framework::WindowOptions options;
    options.label = "main";
    options.url = kOwnPage;
    options.maximized = true;
    window = *app.handle().create_window(std::move(options));
  }

  std::vector<std::string> operations() const { return app.record("main")->operations; }

  framework::headless::App app{{.handler = shell::CommandRouter{}}};
  std::optional<framework::Window> window;
};

TEST_F(WindowCtlTest, SizeLeavesFullScreenRestoresResizesAndCentres) {
  ASSERT_TRUE(window->set_fullscreen(true));
  auto answer = app.invoke("main", "", "orvik_window_ctl", Json{{"op", "size"}, {"width", 1000.5}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json(nullptr));
  auto record = app.record("main");
  EXPECT_EQ(record->operations,
            (std::vector<std::string>{"set_fullscreen", "set_fullscreen", "unmaximize",
                                      "set_inner_size", "center"}));
  EXPECT_FALSE(record->fullscreen);
  EXPECT_FALSE(record->maximized);
  EXPECT_EQ(record->inner_size.width, 1000.5);
  EXPECT_EQ(record->inner_size.height, 800);
}

TEST_F(WindowCtlTest, SizeIgnoresFailuresBeforeAndOfCentringButReturnsTheResizeFailure) {
  app.fail_operation("main", "set_fullscreen", "no full screen");
  app.fail_operation("main", "unmaximize", "no restore");
  app.fail_operation("main", "center", "no monitor");
  EXPECT_TRUE(shell::orvik_window_ctl(*window, "size", 100, 100));
  EXPECT_EQ(app.record("main")->inner_size.width, 320);
  EXPECT_EQ(app.record("main")->inner_size.height, 240);

  app.fail_operation("main", "set_inner_size", "cannot resize");
  const auto before = operations().size();
  auto failed = shell::orvik_window_ctl(*window, "size", std::nullopt, std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "cannot resize");
  const auto after = operations();
  EXPECT_EQ(
      std::vector<std::string>(after.begin() + static_cast<std::ptrdiff_t>(before), after.end()),
      (std::vector<std::string>{"set_fullscreen", "unmaximize", "set_inner_size"}));
}

TEST_F(WindowCtlTest, EachOpRunsItsOperationAndReturnsItsFailure) {
  struct Case {
    std::string_view op;
    std::string_view operation;
  };
  const Case cases[] = {
      {"framed", "set_decorations"},
      {"frameless", "set_decorations"},
      {"maximize", "maximize"},
      {"fullscreen", "set_fullscreen"},
      {"front", "focus"},
      {"close", "close"},
  };
  for (const Case& c : cases) {
    app.fail_operation("main", std::string(c.operation), "failed: " + std::string(c.op));
    auto failed = shell::orvik_window_ctl(*window, c.op, 5, 5);
    ASSERT_FALSE(failed) << c.op;
    EXPECT_EQ(failed.error(), "failed: " + std::string(c.op));
    app.fail_operation("main", std::string(c.operation), "");
  }
  ASSERT_TRUE(shell::orvik_window_ctl(*window, "frameless", std::nullopt, std::nullopt));
  EXPECT_FALSE(app.record("main")->decorated);
  ASSERT_TRUE(shell::orvik_window_ctl(*window, "framed", std::nullopt, std::nullopt));
  EXPECT_TRUE(app.record("main")->decorated);
  ASSERT_TRUE(shell::orvik_window_ctl(*window, "fullscreen", std::nullopt, std::nullopt));
  EXPECT_TRUE(app.record("main")->fullscreen);
  ASSERT_TRUE(shell::orvik_window_ctl(*window, "close", std::nullopt, std::nullopt));
  EXPECT_TRUE(app.record("main")->closed);
}

TEST_F(WindowCtlTest, FrontShowsIgnoringAFailureAndReturnsTheFocusFailure) {
  ASSERT_TRUE(window->hide());
  app.fail_operation("main", "focus", "no focus");
  auto failed = shell::orvik_window_ctl(*window, "front", std::nullopt, std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no focus");
  EXPECT_TRUE(app.record("main")->visible);  // shown although the call failed

  app.fail_operation("main", "focus", "");
  app.fail_operation("main", "show", "no show");
  EXPECT_TRUE(shell::orvik_window_ctl(*window, "front", std::nullopt, std::nullopt));
  EXPECT_EQ(app.record("main")->focus_count, 1);
}

TEST_F(WindowCtlTest, UnknownOpsFailAndTouchNothing) {
  const auto before = operations();
  for (std::string_view op : {"Size", "SIZE", " size", "size ", "", "restore", "minimize"}) {
    auto answer = app.invoke("main", "", "orvik_window_ctl", Json{{"op", op}});
    ASSERT_FALSE(answer) << op;
    EXPECT_EQ(answer.error(), "orvik_window_ctl: unknown op");
  }
  EXPECT_EQ(operations(), before);
}

TEST_F(WindowCtlTest, ArgumentsThatCannotBeReadStopTheCall) {
  const std::pair<Json, std::string> cases[] = {
      {Json::object(),
       "invalid args `op` for command `orvik_window_ctl`: command "
       "orvik_window_ctl missing required key op"},
      {Json{{"op", "size"}, {"width", "wide"}},
       "invalid args `width` for command `orvik_window_ctl`"},
      {Json{{"op", "size"}, {"height", true}},
       "invalid args `height` for command `orvik_window_ctl`"},
  };
  for (const auto& [payload, error] : cases) {
    auto answer = app.invoke("main", "", "orvik_window_ctl", payload);
    ASSERT_FALSE(answer) << payload.dump();
    EXPECT_TRUE(answer.error().starts_with(error)) << answer.error();
  }
  EXPECT_EQ(app.record("main")->inner_size.width, 800);  // unchanged
}

class OpenWindowTest : public WindowCtlTest {
 protected:
  std::expected<Json, std::string> open(Json payload) {
    return app.invoke("main", "", "orvik_open_window", std::move(payload));
  }
};

TEST_F(OpenWindowTest, OpensAFurtherWindowWithDefaults) {
  auto answer = open(Json{{"url", "https://" + kPanelHost + "/app/game?x=1"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json(nullptr));
  auto game = app.record("orvik-game");
  ASSERT_TRUE(game);
  EXPECT_EQ(game->url, "https://" + kPanelHost + "/app/game?x=1");
  EXPECT_EQ(game->title, build_settings::kMakerNameFa);
  EXPECT_EQ(game->inner_size.width, 1280);
  EXPECT_EQ(game->inner_size.height, 800);
  EXPECT_FALSE(game->min_inner_size);
  EXPECT_TRUE(game->visible);
  EXPECT_TRUE(game->focused);
  EXPECT_EQ(game->focus_count, 1);
  EXPECT_EQ(game->init_script,
            shell::further_window_init_script(core::url::parse(shell::PANEL_ADDRESS)->href(),
                                              web::as_text(web::bridge_script())));
  EXPECT_EQ(game->init_script.find("__OV_BOOT_LANG"), std::string::npos);
}

TEST_F(OpenWindowTest, GivenLabelTitleAndSizes) {
  ASSERT_TRUE(open(Json{{"url", "https://" + kPanelHost + ":8443/b"},
                        {"label", "orvik-battle-7!"},
                        {"title", ""},
                        {"width", 100},
                        {"height", 9000.5}}));
  auto battle = app.record("orvik-battle-7");
  ASSERT_TRUE(battle);
  EXPECT_EQ(battle->url, "https://" + kPanelHost + ":8443/b");
  EXPECT_EQ(battle->title, "");
  EXPECT_EQ(battle->inner_size.width, 480);
  EXPECT_EQ(battle->inner_size.height, 4320);
}

TEST_F(OpenWindowTest, AnOpenLabelIsShownAndFocusedAndKeepsItsPage) {
  ASSERT_TRUE(open(Json{{"url", "https://" + kPanelHost + "/first"}, {"label", "private-1"}}));
  ASSERT_TRUE(app.handle().window("private-1")->hide());
  auto again = open(Json{{"url", "https://" + kPanelHost + "/second"},
                         {"label", "private-1"},
                         {"title", "other"},
                         {"width", 600}});
  ASSERT_TRUE(again) << again.error();
  auto record = app.record("private-1");
  EXPECT_EQ(record->url, "https://" + kPanelHost + "/first");
  EXPECT_TRUE(record->navigations.empty());
  EXPECT_EQ(record->title, build_settings::kMakerNameFa);
  EXPECT_EQ(record->inner_size.width, 1280);
  EXPECT_TRUE(record->visible);
  EXPECT_EQ(record->focus_count, 2);

  app.fail_operation("private-1", "show", "x");
  app.fail_operation("private-1", "focus", "y");
  EXPECT_TRUE(open(Json{{"url", "https://" + kPanelHost + "/"}, {"label", "private-1"}}));
}

TEST_F(OpenWindowTest, LabelMainBringsTheMainWindowForward) {
  ASSERT_TRUE(window->hide());
  ASSERT_TRUE(open(Json{{"url", "https://" + kPanelHost + "/x"}, {"label", "main"}}));
  EXPECT_EQ(app.handle().windows().size(), 1u);
  EXPECT_TRUE(app.record("main")->visible);
  EXPECT_EQ(app.record("main")->focus_count, 1);
  EXPECT_EQ(app.record("main")->url, kOwnPage);
}

TEST_F(OpenWindowTest, RefusedAddressesOpenNothing) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://" + kPanelHost + "/app", "orvik_open_window: foreign host refused"},
      {"https://evil.example/app", "orvik_open_window: foreign host refused"},
      {"https://" + kPanelHost + ".evil.example/", "orvik_open_window: foreign host refused"},
      {"file:///etc/passwd", "orvik_open_window: foreign host refused"},
      {"not a url", "orvik_open_window: bad address"},
      {"", "orvik_open_window: bad address"},
      {"https://", "orvik_open_window: bad address"},
  };
  for (const auto& [url, error] : cases) {
    auto answer = open(Json{{"url", url}, {"label", "orvik-battle-1"}});
    ASSERT_FALSE(answer) << url;
    EXPECT_EQ(answer.error(), error) << url;
  }
  EXPECT_FALSE(app.record("orvik-battle-1"));
  auto missing = open(Json::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "invalid args `url` for command `orvik_open_window`: command "
            "orvik_open_window missing required key url");
  auto bad_label = open(Json{{"url", kOwnPage}, {"label", 7}});
  ASSERT_FALSE(bad_label);
  EXPECT_TRUE(
      bad_label.error().starts_with("invalid args `label` for command `orvik_open_window`"));
  EXPECT_EQ(app.handle().windows().size(), 1u);
}

TEST_F(OpenWindowTest, OpensNoWindowBeyondTheBoundButStillBringsOneForward) {
  for (std::size_t n = 1; n < shell::kMaxOpenWindows; ++n) {
    ASSERT_TRUE(open(Json{{"url", kOwnPage}, {"label", "private-" + std::to_string(n)}})) << n;
  }
  auto refused = open(Json{{"url", kOwnPage}, {"label", "private-x"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "orvik_open_window: too many windows");
  EXPECT_FALSE(app.record("private-x"));
  EXPECT_EQ(app.handle().windows().size(), shell::kMaxOpenWindows);
  ASSERT_TRUE(app.handle().window("private-1")->hide());
  EXPECT_TRUE(open(Json{{"url", kOwnPage}, {"label", "private-1"}}));
  EXPECT_TRUE(app.record("private-1")->visible);
  ASSERT_TRUE(app.handle().window("private-2")->close());
  EXPECT_TRUE(open(Json{{"url", kOwnPage}, {"label", "private-x"}}));
}

// Creation takes a while, as on a real display: calls at the same time are all under way before the
// first window is there.
TEST_F(OpenWindowTest, ABurstOfCallsOpensNoMoreWindowsThanTheBound) {
  app.set_creation_time(std::chrono::milliseconds(50));
  constexpr int kCalls = 45;
  std::vector<std::expected<Json, std::string>> answers(kCalls);
  std::vector<std::thread> callers;
  for (int n = 0; n < kCalls; ++n) {
    callers.emplace_back([&, n] {
      answers[std::size_t(n)] =
          open(Json{{"url", kOwnPage}, {"label", "private-" + std::to_string(n)}});
    });
  }
  for (auto& caller : callers) {
    caller.join();
  }
  std::size_t opened = 0;
  for (const auto& answer : answers) {
    if (answer) {
      ++opened;
    } else {
      EXPECT_EQ(answer.error(), "orvik_open_window: too many windows");
    }
  }
  EXPECT_EQ(opened, shell::kMaxOpenWindows - 1);
  EXPECT_EQ(app.handle().windows().size(), shell::kMaxOpenWindows);
}

// Calls at the same time for one new label take one place: the window opens, and the other call
// finds its label in use (or, coming later, the window itself).
TEST_F(OpenWindowTest, CallsForOneLabelAtTheLastPlaceTakeItOnce) {
  for (std::size_t n = 2; n < shell::kMaxOpenWindows; ++n) {
    ASSERT_TRUE(open(Json{{"url", kOwnPage}, {"label", "private-" + std::to_string(n)}})) << n;
  }
  app.set_creation_time(std::chrono::milliseconds(100));
  std::expected<Json, std::string> answers[2];
  std::thread callers[2];
  for (auto& answer : answers) {
    callers[&answer - answers] = std::thread([&] {
      answer = open(Json{{"url", kOwnPage}, {"label", "private-last"}});
    });
  }
  for (auto& caller : callers) {
    caller.join();
  }
  EXPECT_TRUE(answers[0] || answers[1]);
  for (const auto& answer : answers) {
    if (!answer) {
      EXPECT_EQ(answer.error(), "a window with the label `private-last` already exists");
    }
  }
  EXPECT_EQ(app.handle().windows().size(), shell::kMaxOpenWindows);
}

TEST_F(OpenWindowTest, CreationFailureIsTheFrameworksText) {
  app.fail_operation("orvik-game", "create_window", "no display");
  auto answer = open(Json{{"url", kOwnPage}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "no display");
}

TEST(MakerNameSetting, FiveLettersOfPersianScript) {
  EXPECT_EQ(build_settings::kMakerNameFa.size(), 10u);
}

}  // namespace
