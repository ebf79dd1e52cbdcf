#include "src/main/own_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "build_settings.h"
#include "framework/headless/headless_app.h"
#include "src/main/command_router.h"
#include "tests/shell/recording_starter.h"
#include "tests/support/scratch_dir.h"

namespace {

using framework::Json;

const std::string kHost(build_settings::kPanelHost);
const std::string kGateRefused = "gate: not the application's own page";
const std::string kReadyRefused = "ready: not the application's own page";

std::string error_text(const std::expected<void, std::string>& result) {
  return result ? std::string() : result.error();
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

class OwnPageTest : public ::testing::Test {
 protected:
  framework::headless::App app{{.handler = shell::CommandRouter{}}};

  framework::Window open(const std::string& label, const std::string& url) {
    framework::WindowOptions options;
    options.label = label;
    options.url = url;
    options.visible = false;
    auto window = app.handle().create_window(std::move(options));
    EXPECT_TRUE(window) << window.error();
    return *window;
  }
};

TEST_F(OwnPageTest, OnlyTheMainWindowOnAnHttpsPageOfThePanelHost) {
  struct Case {
    std::string label;
    std::string url;
    bool own;
  };
  const Case cases[] = {
      {"main", "https://" + kHost + "/app/ovel-dwell-pa", true},
      {"main", "https://" + kHost + ":8443/other?q#f", true},
      {"main", "HTTPS://" + upper(kHost) + "/", true},
      {"main", "https://user:pw@" + kHost + "/", true},
      {"orvik-battle-1", "https://" + kHost + "/app", false},
      {"private-x", "https://" + kHost + "/app", false},
      {"Main", "https://" + kHost + "/app", false},
      {"main ", "https://" + kHost + "/app", false},
      {"main", std::string("https://") + std::string(build_settings::kSecondHost) + "/", false},
      {"main", "https://sub." + kHost + "/", false},
      {"main", "https://" + kHost + "./", false},
      {"main", "http://" + kHost + "/", false},
      {"main", "wss://" + kHost + "/", false},
      {"main", "app://localhost/index.html", false},
      {"main", "about:blank", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label + " " + c.url);
    framework::headless::App fresh({.handler = shell::CommandRouter{}});
    framework::WindowOptions options;
    options.label = c.label;
    options.url = c.url;
    options.visible = false;
    auto window = fresh.handle().create_window(std::move(options));
    ASSERT_TRUE(window) << window.error();
    EXPECT_EQ(shell::is_own_page(*window), c.own);

    for (const char* gate : {"orvik_gate_open", "orvik_gate_show"}) {
      const int shown_before = fresh.record(c.label)->show_count;
      auto answer = fresh.invoke(c.label, "", gate);
      if (c.own) {
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, Json(nullptr));
        EXPECT_EQ(fresh.record(c.label)->show_count, shown_before + 1);
      } else {
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), kGateRefused);
        EXPECT_EQ(fresh.record(c.label)->show_count, shown_before);
      }
    }
    auto ready = fresh.invoke(c.label, "", "orvik_app_ready");
    if (c.own) {
      ASSERT_TRUE(ready) << ready.error();
      EXPECT_EQ(*ready, Json(nullptr));
    } else {
      ASSERT_FALSE(ready);
      EXPECT_EQ(ready.error(), kReadyRefused);
    }
  }
}

TEST_F(OwnPageTest, AddressThatCannotBeReadIsNotTheOwnPage) {
  framework::Window main = open("main", "https://" + kHost + "/app");
  app.fail_operation("main", "url", "webview gone");
  EXPECT_FALSE(shell::is_own_page(main));
  EXPECT_EQ(error_text(shell::orvik_app_ready(main)), kReadyRefused);
}

TEST_F(OwnPageTest, ReadyChangesNothing) {
  open("main", "https://" + kHost + "/app");
  const auto before = *app.record("main");
  ASSERT_TRUE(app.invoke("main", "", "orvik_app_ready"));
  EXPECT_EQ(app.record("main")->operations, before.operations);
  EXPECT_EQ(app.record("main")->visible, before.visible);
}

TEST_F(OwnPageTest, GateShowsTheWindowAndPassesOnTheFrameworksFailure) {
  open("main", "https://" + kHost + "/app");
  ASSERT_TRUE(app.invoke("main", "", "orvik_gate_open"));
  EXPECT_TRUE(app.record("main")->visible);
  app.fail_operation("main", "show", "the window cannot be shown");
  auto answer = app.invoke("main", "", "orvik_gate_show");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "the window cannot be shown");
}

shell::ExecutableLocator fixed_executable(std::filesystem::path path) {
  return [path] { return std::expected<std::filesystem::path, std::string>(path); };
}

TEST(OpenAppWindow, StartsItselfWithTheNormalisedPanelAddress) {
  struct Case {
    std::string url;
    std::string argument;  // empty: refused with error
    std::string error;
  };
  const Case cases[] = {
      {"https://" + kHost + "/app?x=1#top", "https://" + kHost + "/app?x=1#top", ""},
      {"HTTPS://" + upper(kHost), "https://" + kHost + "/", ""},
      {"https://" + kHost + ":443/a b", "https://" + kHost + "/a%20b", ""},
      {"https://" + kHost + ":8443", "https://" + kHost + ":8443/", ""},
      {"  https://user@" + kHost + "/\t", "https://user@" + kHost + "/", ""},
      {"http://" + kHost + "/", "", "foreign host refused"},
      {"wss://" + kHost + "/", "", "foreign host refused"},
      {"https://www.orvik.example/", "", "foreign host refused"},
      {"https://sub." + kHost + "/", "", "foreign host refused"},
      {"https://" + kHost + "./", "", "foreign host refused"},
      {"not an address", "", "bad address"},
      {"", "", "bad address"},
      {"/app/ovel-dwell-pa", "", "bad address"},
      {"https://", "", "bad address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    shell_test::RecordingStarter starter;
    auto result = shell::orvik_open_app_window(c.url, starter,
                                               fixed_executable("/opt/orvik/orvik-desktop-shell"));
    if (c.error.empty()) {
      ASSERT_TRUE(result) << result.error();
      ASSERT_EQ(starter.detached.size(), 1u);
      EXPECT_EQ(starter.detached[0].program, "/opt/orvik/orvik-desktop-shell");
      EXPECT_EQ(starter.detached[0].arguments, std::vector<std::string>{c.argument});
      EXPECT_FALSE(starter.detached[0].hidden);
      EXPECT_EQ(starter.detached[0].standard_output, platform::ChildOutput::inherit);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
      EXPECT_TRUE(starter.detached.empty());
    }
    EXPECT_TRUE(starter.ran.empty());
  }
}

TEST(OpenAppWindow, FailuresToFindOrStartTheProgramAreTheSystemText) {
  const std::string url = "https://" + kHost + "/";
  shell_test::RecordingStarter starter;
  auto no_executable = shell::orvik_open_app_window(url, starter, [] {
    return std::expected<std::filesystem::path, std::string>(
        std::unexpected(std::string("No such file or directory")));
  });
  EXPECT_EQ(error_text(no_executable), "No such file or directory");
  EXPECT_TRUE(starter.detached.empty());

  starter.start_error = "Permission denied";
  auto not_started = shell::orvik_open_app_window(url, starter, fixed_executable("/x"));
  EXPECT_EQ(error_text(not_started), "Permission denied");
}

TEST(OpenAppWindow, RealProcessGetsOneArgumentAndIsNotWaitedFor) {
  test_support::ScratchDir dir;
  const auto program =
      dir.write_script("orvik-desktop-shell",
                       "sleep 0.5\nprintf '%s\\n' \"$#\" \"$@\" > \"$(dirname \"$0\")/args.tmp\"\n"
                       "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n");
  const auto started = std::chrono::steady_clock::now();
  auto result =
      shell::orvik_open_app_window("HTTPS://" + upper(kHost) + ":443/App?Q=1",
                                   platform::system_process_starter(), fixed_executable(program));
  ASSERT_TRUE(result) << result.error();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
  for (int i = 0; i < 100 && dir.read("args").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(dir.read("args"), "1\nhttps://" + kHost + "/App?Q=1\n");
}

}  // namespace
