/*
 * Sends commands through the shell's router and checks the answers. Most tests go through a
 * headless app whose single window, "main", shows a page on the panel's own host; they cover name
 * matching, argument errors and ignored input. The test of asynchronous rows calls route_command
 * directly with its own table, so that it can hold a task at a promise and observe what is
 * answered in the meantime.
 */
#include "src/main/command_router.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "build_settings.h"
#include "framework/headless/headless_app.h"

namespace {

using framework::Json;

const std::string kOwnPage = "https://" + std::string(build_settings::kPanelHost) + "/app";

class CommandRouterTest : public ::testing::Test {
 protected:
  CommandRouterTest() {
    framework::WindowOptions options;
    options.label = "main";
    options.url = kOwnPage;
    // `app` is declared further down but is initialised before this body runs. EXPECT is used
    // because gtest's fatal assertions can't be used in a constructor.
    EXPECT_TRUE(app.handle().create_window(std::move(options)));
  }
  framework::headless::App app{{.handler = shell::CommandRouter{}}};
};

TEST_F(CommandRouterTest, NamesAreMatchedWholeAndByteForByte) {
  // Near misses of real names: other case, spaces or a newline around the name, one character too
  // few or too many. Trimming, case folding or prefix matching in the router would let one of them
  // through.
  for (const std::string name :
       {"TTS_STOP", " tts_stop", "tts_sto", "vesk_devtools", "vesk_private_window",
        "vesk_set_options", "unknown", "", "ORVIK_APP_READY", "orvik_app_ready ",
        " orvik_app_ready", "orvik_app_read", "orvik_app_ready\n", "orvik_app_readyy"}) {
    auto answer = app.invoke("main", "", name);
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error(), "Command " + name + " not found");
  }
  // The exact name is served, so the refusals above come from the spelling and not from a command
  // that is absent.
  auto served = app.invoke("main", "", "orvik_app_ready");
  ASSERT_TRUE(served) << served.error();
  EXPECT_EQ(*served, Json(nullptr));
}

TEST(CommandTable, NoNameTwice) {
  std::vector<std::string_view> names;
  for (const shell::CommandRow& row : shell::command_table()) {
    EXPECT_TRUE(std::ranges::find(names, row.name) == names.end()) << row.name;
    names.push_back(row.name);
  }
}

TEST_F(CommandRouterTest, ArgumentsThatCannotBeReadGiveTheArgumentError) {
  // The same opening is expected for each failure; only the reason after it depends on the
  // payload.
  const std::string prefix = "invalid args `url` for command `orvik_open_app_window`: ";
  struct Case {
    framework::Payload payload;
    std::string reason;
  };
  // Keys are case sensitive, so "URL" counts as missing. A value of the wrong type is named by its
  // JSON kind, and a byte body is refused because it has no keys to look up.
  const Case cases[] = {
      {Json::object(), "command orvik_open_app_window missing required key url"},
      {Json{{"URL", kOwnPage}}, "command orvik_open_app_window missing required key url"},
      {Json{{"url", 5}}, "invalid type: integer `5`, expected a string"},
      {Json{{"url", nullptr}}, "invalid type: null, expected a string"},
      {Json{{"url", Json::array({kOwnPage})}}, "invalid type: sequence, expected a string"},
      {framework::Bytes{1, 2, 3},
       "command orvik_open_app_window expected a value for key url but the IPC call used a bytes "
       "payload"},
  };
  for (const Case& c : cases) {
    auto answer = app.invoke("main", "", "orvik_open_app_window", c.payload);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), prefix + c.reason);
  }
}

TEST_F(CommandRouterTest, CommandsWithoutNamedArgumentsRunWithAByteBody) {
  // 0xff is not valid JSON or UTF-8, so the call would fail if the router tried to parse the body
  // of a command that takes no arguments.
  auto answer = app.invoke("main", "", "orvik_app_ready", framework::Bytes{0xff});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json(nullptr));
}

TEST_F(CommandRouterTest, OtherMembersAreIgnored) {
  // The refusal of the host shows that `url` was read and the arguments passed despite `extra`; an
  // argument error would have a different text.
  auto answer = app.invoke("main", "", "orvik_open_app_window",
                           Json{{"url", "http://elsewhere.example/"}, {"extra", 1}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "foreign host refused");
}

// An asynchronous row that waits until the test lets it go.
std::promise<void>* release_async = nullptr;

shell::CommandResult run_blocked(const framework::Invoke&) {
  // get_future may be called once per promise, so this handler can run once for each promise the
  // test sets up.
  release_async->get_future().wait();
  return Json("done");
}

shell::CommandResult run_at_once(const framework::Invoke& call) {
  return Json(call.command + " ran");
}

TEST_F(CommandRouterTest, AsynchronousRowsAnswerFromATaskAfterTheRouterReturns) {
  const shell::CommandRow table[] = {
      {"wait_for_test", shell::CommandKind::asynchronous, run_blocked},
      {"at_once", shell::CommandKind::synchronous, run_at_once},
  };
  std::promise<void> release;
  // The task and its reply use `release` and `async_answer` by reference, so the test has to
  // receive the answer before these locals go out of scope.
  release_async = &release;

  auto window = app.handle().window("main");
  ASSERT_TRUE(window);
  std::promise<std::expected<Json, std::string>> async_answer;
  bool served = shell::route_command(
      table, framework::Invoke{
                 .command = "wait_for_test",
                 .payload = Json::object(),
                 .window = *window,
                 .app = app.handle(),
                 .reply = framework::Reply([&](std::expected<Json, std::string> result) {
                   async_answer.set_value(std::move(result));
                 }),
             });
  EXPECT_TRUE(served);
  auto pending = async_answer.get_future();
  // The handler is still held, so a timeout is the right result here: route_command has returned
  // true, yet no answer exists.
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);

  // A synchronous call is served while the task still waits, and answered before route returns.
  std::optional<std::expected<Json, std::string>> sync_answer;
  EXPECT_TRUE(shell::route_command(
      table, framework::Invoke{.command = "at_once",
                               .payload = Json::object(),
                               .window = *window,
                               .app = app.handle(),
                               .reply = framework::Reply([&](std::expected<Json, std::string> r) {
                                 sync_answer = std::move(r);
                               })}));
  ASSERT_TRUE(sync_answer.has_value());
  // The first star unwraps the optional, the second the expected inside it.
  EXPECT_EQ(**sync_answer, Json("at_once ran"));

  release.set_value();
  // The ten seconds only bound a hang; a normal run goes on as soon as the task answers.
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(*pending.get(), Json("done"));

  bool answered = false;
  // A name that isn't in the table gives false and leaves the reply uncalled, so answering is up
  // to the caller.
  EXPECT_FALSE(shell::route_command(
      table, framework::Invoke{.command = "At_once",
                               .payload = Json::object(),
                               .window = *window,
                               .app = app.handle(),
                               .reply = framework::Reply([&](auto) { answered = true; })}));
  EXPECT_FALSE(answered);
}

}  // namespace
