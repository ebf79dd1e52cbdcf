/*
 * Calls commands on a headless app as a page would, through invoke, and checks the JSON value or
 * the error text that comes back. A call first passes a permission test, then goes to the
 * framework's own commands, and a name these do not serve ends at a handler that returns false
 * when it does not know it either. The fixture opens two windows; tests act on them through
 * handles, and app_.record shows afterwards what a window was told to do. The last two suites
 * build their app from a context, which supplies permission tables in one and the application's
 * name and version in the other.
 */
#include "framework/headless/headless_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/args.h"
#include "framework/context.h"
#include "framework/runtime.h"

namespace framework {
namespace {

using headless::App;

// Admits calls only from the window "main" on https://panel.example pages.
bool panel_only(std::string_view, std::string_view label, std::string_view url) {
  // The slash that ends the prefix also ends the host name; without it, a longer host that merely
  // begins with the same letters would be admitted too.
  return label == "main" && url.starts_with("https://panel.example/");
}

// A small router: "echo" synchronous, "later" answered from a runtime task, "tts_stop" without
// arguments.
bool router(Invoke&& call) {
  if (call.command == "echo") {
    auto text = args::text(call, "text");
    // Only the first branch spells out the expected type. The unexpected of the second converts to
    // it, so the text of a failed argument read becomes the error of the call.
    call.reply.answer(text ? std::expected<Json, std::string>(Json(*text))
                           : std::unexpected(text.error()));
    return true;
  }
  if (call.command == "later") {
    // The router returns before the answer is given, so the task must own the call: its reply and
    // its window are used after this frame has ended. A named rvalue reference is an lvalue, hence
    // the std::move.
    Runtime::shared().spawn([call = std::move(call)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      call.reply.resolve(call.window.label());
    });
    // True means that the call was taken over, not that it has been answered.
    return true;
  }
  if (call.command == "tts_stop") {
    // The body is not looked at, so this command succeeds whatever kind of body comes with it.
    call.reply.resolve(nullptr);
    return true;
  }
  // False hands the name back, and the caller of invoke then reads "Command ... not found".
  return false;
}

// Both windows show pages of the same origin, so the label alone makes panel_only admit "main" and
// refuse "orvik-game".
class HeadlessAppTest : public ::testing::Test {
 protected:
  HeadlessAppTest() : app_(headless::Options{.permits = panel_only, .handler = router}) {
    // Starts maximized so that a later unmaximize has a state to change; otherwise
    // record.maximized would be false with or without that call.
    auto main = app_.handle().create_window(
        {.label = "main", .url = "https://panel.example/home", .maximized = true});
    // EXPECT and not ASSERT, because ASSERT returns from the enclosing function, which does not
    // compile in a constructor.
    EXPECT_TRUE(main.has_value());
    auto game =
        app_.handle().create_window({.label = "orvik-game", .url = "https://panel.example/"});
    EXPECT_TRUE(game.has_value());
  }
  App app_;
};

TEST_F(HeadlessAppTest, RefusedCallNeverReachesTheHandler) {
  // The argument is complete and echo would have answered "x", so an error here can only come from
  // the permission test.
  auto refused = app_.invoke("orvik-game", "", "echo", Json{{"text", "x"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "permission denied: echo is not allowed for this window or origin");
  // The label is the admitted one this time; the page named in the second argument is what fails
  // the test.
  auto wrong_origin = app_.invoke("main", "https://evil.example/", "echo", Json{{"text", "x"}});
  ASSERT_FALSE(wrong_origin);
  EXPECT_EQ(wrong_origin.error(),
            "permission denied: echo is not allowed for this window or origin");
}

TEST_F(HeadlessAppTest, HandledNotFoundAndArgumentErrors) {
  EXPECT_EQ(app_.invoke("main", "", "echo", Json{{"text", "hi"}}), Json("hi"));
  auto missing = app_.invoke("main", "", "echo", Json::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "invalid args `text` for command `echo`: command echo missing required key text");
  // Command names match exactly: a change of case, a leading space or a missing last letter makes
  // another name. panel_only does not look at the name, so these pass it and are turned down by
  // the router.
  for (const char* name : {"TTS_STOP", " tts_stop", "tts_sto", "vesk_devtools"}) {
    auto unknown = app_.invoke("main", "", name);
    ASSERT_FALSE(unknown) << name;
    EXPECT_EQ(unknown.error(), std::string("Command ") + name + " not found");
  }
  // A command without arguments runs with a byte body.
  EXPECT_EQ(app_.invoke("main", "", "tts_stop", Bytes{0, 1, 2}), Json(nullptr));
}

TEST_F(HeadlessAppTest, AsynchronousCommandsDoNotHoldThePageCallThread) {
  std::atomic<int> answered = 0;
  std::thread first([&] {
    // This thread blocks in invoke until the runtime task resolves the reply, some 20 ms later,
    // while the test's own thread sends its echo.
    EXPECT_EQ(app_.invoke("main", "", "later"), Json("main"));
    ++answered;
  });
  EXPECT_EQ(app_.invoke("main", "", "echo", Json{{"text", "now"}}), Json("now"));
  // Joined before the count is read: the thread uses answered and app_ by reference, and the count
  // is final only once it has ended.
  first.join();
  EXPECT_EQ(answered, 1);
}

TEST_F(HeadlessAppTest, WindowLabelsAreUniqueAndClosedWindowsFail) {
  auto handle = app_.handle();
  auto again = handle.create_window({.label = "main"});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "a window with the label `main` already exists");

  auto game = *handle.window("orvik-game");
  // The close is complete when it returns: the label is no longer found, and the handle kept from
  // before reports failure instead of acting.
  ASSERT_TRUE(game.close());
  EXPECT_FALSE(handle.window("orvik-game"));
  EXPECT_FALSE(game.show());
  EXPECT_FALSE(game.url());

  // A new window under the same label is not reached through the old handle.
  auto reopened = handle.create_window({.label = "orvik-game", .url = "https://panel.example/2"});
  ASSERT_TRUE(reopened);
  EXPECT_FALSE(game.navigate("https://panel.example/old"));
  // Still the address given at creation, which shows that the navigate above failed without
  // touching the new window.
  EXPECT_EQ(*reopened->url(), "https://panel.example/2");
}

TEST_F(HeadlessAppTest, OperationsAreRecordedAndCanBeMadeToFail) {
  auto main = *app_.handle().window("main");
  ASSERT_TRUE(main.set_fullscreen(true));
  ASSERT_TRUE(main.unmaximize());
  // The half pixel shows that sizes are kept as doubles and not rounded to whole pixels.
  ASSERT_TRUE(main.set_inner_size({1000.5, 800}));
  // Set up in advance by window label and operation name; the third argument comes back as the
  // error of that operation.
  app_.fail_operation("main", "focus", "focus refused");
  auto focused = main.focus();
  ASSERT_FALSE(focused);
  EXPECT_EQ(focused.error(), "focus refused");
  // Read after the last operation, as this is a copy and does not follow later changes.
  auto record = *app_.record("main");
  EXPECT_FALSE(record.maximized);
  EXPECT_TRUE(record.fullscreen);
  EXPECT_DOUBLE_EQ(record.inner_size.width, 1000.5);
  EXPECT_EQ(record.operations,
            (std::vector<std::string>{"set_fullscreen", "unmaximize", "set_inner_size", "focus"}));
  // The refused focus stands in the list of operations but did not raise the count: attempts are
  // listed, only successes counted.
  EXPECT_EQ(record.focus_count, 0);
}

TEST_F(HeadlessAppTest, EventsReachNativeListenersAndListeningPages) {
  auto handle = app_.handle();
  std::vector<Json> seen;
  auto id = handle.listen("orvik://update-progress",
                          [&](const Json& payload) { seen.push_back(payload); });
  // The page's own listener, apart from the native one above. The answer is the handler number it
  // passed in, here 7.
  EXPECT_EQ(app_.invoke("main", "", "event_listen",
                        Json{{"event", "orvik://update-progress"}, {"handler", 7}}),
            Json(7));
  handle.emit("orvik://update-progress", Json{{"received", 10}});
  handle.emit("something-else", Json(1));
  handle.unlisten(id);
  handle.emit("orvik://update-progress", Json{{"received", 20}});

  ASSERT_EQ(seen.size(), 1u);
  // The extra parentheses keep the macro from splitting its arguments at commas inside the braces.
  EXPECT_EQ(seen[0], (Json{{"received", 10}}));
  // Three events were emitted. The page listened to update-progress throughout and got a script
  // for the payloads 10 and 20, so two; the native listener was removed between them and saw one.
  auto scripts = app_.record("main")->scripts;
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_NE(scripts[0].find(R"("orvik://update-progress",{"received":10})"), std::string::npos);
  EXPECT_TRUE(app_.record("orvik-game")->scripts.empty());

  // A navigation takes the page's listeners with it.
  ASSERT_TRUE(handle.window("main")->navigate("https://panel.example/next"));
  handle.emit("orvik://update-progress", Json(3));
  EXPECT_EQ(app_.record("main")->scripts.size(), 2u);
}

TEST_F(HeadlessAppTest, PagesCanEmitAndBadEventNamesAreRefused) {
  std::vector<Json> seen;
  // The callback holds a local by reference, and app_ outlives the test body, so no "ping" may be
  // emitted after the body ends.
  app_.handle().listen("ping", [&](const Json& payload) { seen.push_back(payload); });
  EXPECT_EQ(app_.invoke("main", "", "event_emit", Json{{"event", "ping"}, {"payload", {1, 2}}}),
            Json(nullptr));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], Json::array({1, 2}));
  // Letters, digits and "-_/:." only; the characters between "Z" and "a" other than "_" are not.
  EXPECT_EQ(
      app_.invoke("main", "", "event_listen", Json{{"event", "azAZ09-_/:.Ready"}, {"handler", 1}}),
      Json(1));
  for (const char* name : {"a');x(", "a[b", "a\\b", "a]b", "a^b", "a`b", "a@b", "a{b", "a b", ""}) {
    for (const char* command : {"event_listen", "event_emit"}) {
      // The arguments carry both handler and payload, so one object is complete for either command
      // and the name is all that can be wrong.
      auto bad =
          app_.invoke("main", "", command, Json{{"event", name}, {"handler", 2}, {"payload", 1}});
      EXPECT_EQ(bad ? "accepted" : bad.error(), std::string("invalid event name `") + name + "`")
          << command;
    }
  }
}

// The framework's event commands pass the permission test like any other command: a refused page
// neither listens nor reaches native listeners.
TEST_F(HeadlessAppTest, EventCommandsAreRefusedLikeAnyOther) {
  int native = 0;
  app_.handle().listen("ping", [&](const Json&) { ++native; });
  // The first entry fails by its label, the second by its page. With the four commands below that
  // makes eight calls to refuse.
  const struct {
    const char* label;
    const char* page;
  } refused_pages[] = {{"orvik-game", ""}, {"main", "https://evil.example/"}};
  // Each set of arguments is complete, so a refusal cannot stem from a missing key.
  const struct {
    const char* command;
    Json args;
  } calls[] = {
      {"event_listen", Json{{"event", "ping"}, {"handler", 1}}},
      {"event_unlisten", Json{{"event", "ping"}, {"eventId", 1}}},
      {"event_emit", Json{{"event", "ping"}, {"payload", 1}}},
      {"event_emit_to", Json{{"target", "main"}, {"event", "ping"}, {"payload", 1}}},
  };
  for (const auto& page : refused_pages) {
    for (const auto& call : calls) {
      SCOPED_TRACE(std::string(page.label) + " " + call.command);
      auto answer = app_.invoke(page.label, page.page, call.command, call.args);
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), std::string("permission denied: ") + call.command +
                                    " is not allowed for this window or origin");
    }
  }
  EXPECT_EQ(native, 0);
  // The app's own emit is not subject to the permission test. It proves that the listener works,
  // so the zero above means that nothing arrived, and it would leave a script in any page whose
  // event_listen had got through.
  app_.handle().emit("ping", Json(2));
  EXPECT_EQ(native, 1);
  EXPECT_TRUE(app_.record("orvik-game")->scripts.empty());
  EXPECT_TRUE(app_.record("main")->scripts.empty());
}

TEST_F(HeadlessAppTest, WindowEventsReachTheirCallables) {
  int gained = 0;
  ASSERT_TRUE(app_.handle().window("main")->on_event([&](const WindowEvent& event) {
    if (event.kind == WindowEvent::Kind::focused && event.focused) {
      ++gained;
    }
  }));
  app_.send_event("main", {.kind = WindowEvent::Kind::focused, .focused = true});
  app_.send_event("main", {.kind = WindowEvent::Kind::focused, .focused = false});
  app_.send_event("orvik-game", {.kind = WindowEvent::Kind::focused, .focused = true});
  // One of three: the second event reports lost focus, and the third went to the other window,
  // whose events this callable does not get.
  EXPECT_EQ(gained, 1);
}

TEST_F(HeadlessAppTest, ClosingAWindowRequestsTheCloseThenEndsTheWindow) {
  std::vector<WindowEvent::Kind> kinds;
  auto game = *app_.handle().window("orvik-game");
  ASSERT_TRUE(game.on_event([&](const WindowEvent& event) { kinds.push_back(event.kind); }));
  ASSERT_TRUE(game.close());
  // Both events arrive, in this order, before close returns. The second close below fails and adds
  // none.
  EXPECT_EQ(kinds, (std::vector{WindowEvent::Kind::close_requested, WindowEvent::Kind::destroyed}));
  EXPECT_FALSE(game.close());
  EXPECT_EQ(kinds.size(), 2u);
}

}  // namespace
}  // namespace framework

namespace framework {
namespace {

// With a context, its permission tables decide: a name the tables do not know is answered as not
// found, a known name from the wrong window or origin as refused.
TEST(HeadlessContextPermissionsTest, TablesDecideAndUnknownNamesAreNotFound) {
  auto context = std::make_shared<Context>();
  // An entry joins an origin with the window labels it holds for. The pattern names no path, yet
  // it admits the page /x of that origin.
  PermissionEntry remote{*OriginPattern::compile("https://panel.example"),
                         {*WindowPattern::compile("main"), *WindowPattern::compile("private-*")},
                         {}};
  PermissionEntry local{LocalOrigin{}, {*WindowPattern::compile("main")}, {}};
  context->permissions.allowed["tts_stop"] = {local, remote};
  // In the tables but unknown to the router, so this call is admitted and only then ends as not
  // found.
  context->permissions.allowed["vesk_devtools"] = {local, remote};
  App app(headless::Options{.context = context, .handler = router});
  ASSERT_TRUE(app.handle().create_window({.label = "main", .url = "https://panel.example/x"}));
  // The label fits "private-*" of the remote entry, but the page is local. Label and origin must
  // match within the same entry, so the call is refused.
  ASSERT_TRUE(app.handle().create_window({.label = "private-1", .url = "app://localhost/"}));
  ASSERT_TRUE(app.handle().create_window({.label = "orvik-game", .url = "https://panel.example/"}));

  EXPECT_EQ(app.invoke("main", "", "tts_stop"), Json(nullptr));
  EXPECT_EQ(app.invoke("main", "app://localhost/index.html", "tts_stop"), Json(nullptr));
  EXPECT_EQ(app.invoke("main", "", "vesk_devtools").error(), "Command vesk_devtools not found");
  EXPECT_EQ(app.invoke("main", "", "TTS_STOP").error(), "Command TTS_STOP not found");
  const std::string refused =
      "permission denied: tts_stop is not allowed for this window or origin";
  EXPECT_EQ(app.invoke("orvik-game", "", "tts_stop").error(), refused);
  EXPECT_EQ(app.invoke("private-1", "", "tts_stop").error(), refused);  // local entry: main only
  // Host and label fit; the scheme alone differs from the pattern.
  EXPECT_EQ(app.invoke("main", "http://panel.example/", "tts_stop").error(), refused);
  EXPECT_EQ(app.invoke("main", "https://orvik.example/", "tts_stop").error(), refused);
}

}  // namespace
}  // namespace framework

namespace framework {
namespace {

TEST(HeadlessAppInfoTest, ApplicationInformationComesFromTheContext) {
  auto context = std::make_shared<Context>();
  context->config.identifier = "com.orvik.desktop.ovel-dwell-pa";
  context->package.name = "Orvik-ovel-dwell-pa";
  context->package.version = *parse_semver("1.2.0");
  // The context's permission tables stay empty, so the permits function is what admits these
  // calls. No handler is set either, and a name that nothing serves still ends as not found.
  App app(headless::Options{.context = context, .permits = [](auto, auto, auto) { return true; }});
  ASSERT_TRUE(app.handle().create_window({.label = "main", .url = "https://panel.example/"}));
  EXPECT_EQ(app.invoke("main", "", "app_name"), Json("Orvik-ovel-dwell-pa"));
  EXPECT_EQ(app.invoke("main", "", "app_version"), Json("1.2.0"));
  EXPECT_EQ(app.invoke("main", "", "app_identifier"), Json("com.orvik.desktop.ovel-dwell-pa"));
  EXPECT_EQ(app.invoke("main", "", "app_bundle_type"), Json(nullptr));  // an unpackaged build
  EXPECT_EQ(app.invoke("main", "", "app_supports_multiple_windows"), Json(true));
  // A name of the framework's own that it does not serve goes on to the command handler.
  EXPECT_EQ(app.invoke("main", "", "app_nonexistent").error(), "Command app_nonexistent not found");
}

}  // namespace
}  // namespace framework
