// The sign-in commands, the watcher's check and the focus hook on the headless backend, with a
// credential store in memory and a sign-in directory of the test's own. Nothing here reaches the
// network: the paths that would are tested against the stand-in service (signin_service_test).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "build_settings.h"
#include "desktop-shell/shared-signin/src/net/device_lock.h"
#include "desktop-shell/shared-signin/src/net/shared_record.h"
#include "desktop-shell/shared-signin/src/net/signed_out_at.h"
#include "desktop-shell/shared-signin/src/net/vault.h"
#include "framework/headless/headless_app.h"
#include "src/main/command_router.h"
#include "src/main/start_address.h"
#include "src/signin/last_seen_signed_out_at.h"
#include "src/signin/signin_enabled.h"
#include "src/signin/signout_watcher.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/scratch_dir.h"

namespace {

using framework::Json;
using test_support::ScopedEnv;

// The host comes from the build settings, so these addresses follow whichever panel host is built
// in. kOwnPage is the page the window starts on and kStart is the address a sign-out has to load.
// They differ in path, so a recorded navigation to kStart cannot be mistaken for the first page.
const std::string kPanel = "https://" + std::string(build_settings::kPanelHost);
const std::string kOwnPage = kPanel + "/app/ovel-dwell-pa";
const std::string kStart = kPanel + "/app/start?x=1";
// The tests put and read the record under this target name directly, so it has to equal the name
// the commands use. With a different name the state command would find no record and the signed-in
// case below would fail.
const std::string kRecordTarget =
    std::string("shared.") + std::string(build_settings::kSigninService);
// This text counts as a signed-in record. The same user and token under "v":2 do not, as
// StateAnswersFromTheStoredRecord shows.
const std::string kValidRecord =
    R"({"v":1,"user_id":"user-1","refresh_token":"refresh-token-0123456789","updated_at":5})";

TEST(SharedSigninEnabled, OnlyZeroAfterTrimmingTurnsItOff) {
  struct Case {
    std::optional<std::string_view> value;
    bool enabled;
  };
  // The value nullopt stands for an unset variable. Trimming takes Unicode spaces too: U+00A0
  // before the zero and U+2003 after it still leave "0", which switches off. The inner space of "0
  // 0" is kept, so that value stays on, as does a value with the stray byte 0xff, alone or after
  // the zero.
  const Case cases[] = {
      {std::nullopt, true}, {"0", false},  {" 0\t", false}, {"\u00a00\u2003", false},
      {"", true},           {"00", true},  {"false", true}, {"off", true},
      {"1", true},          {"0 0", true}, {"\xff", true},  {"0\xff", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::shared_signin_enabled_for(c.value), c.enabled)
        << (c.value ? std::string(*c.value) : "unset");
  }
}

TEST(SharedSigninEnabled, ReadsTheVariableOnEveryCall) {
  // The variable starts as "0" and is then overwritten in the middle of the test. The second
  // expectation holds only if the first answer was not cached for the life of the process.
  ScopedEnv off("ORVIK_SHARED_SIGNIN", "0");
  EXPECT_FALSE(shell::shared_signin_enabled());
  ::setenv("ORVIK_SHARED_SIGNIN", "1", 1);
  EXPECT_TRUE(shell::shared_signin_enabled());
}

// Each test gets a headless app with a "main" window on the panel's page. The last seen stamp
// lives outside the fixture and outlasts a test, so the constructor sets it back to 0. Otherwise
// the 101 that one test leaves behind would make the stamp 10 of the next look old, and the
// expected reaction would not come.
class SigninTest : public ::testing::Test {
 protected:
  SigninTest() {
    add_window("main", kOwnPage);
    shell::last_seen_signed_out_at = 0;
  }

  void add_window(const std::string& label, const std::string& url) {
    framework::WindowOptions options;
    options.label = label;
    options.url = url;
    // A failing ASSERT returns from this helper only, not from the test that called it; the test
    // is still marked as failed.
    ASSERT_TRUE(app.handle().create_window(std::move(options)));
  }

  std::expected<Json, std::string> call(const std::string& command, Json args = Json::object(),
                                        const std::string& label = "main") {
    // The call goes through the app's handler, the real CommandRouter, so argument checks and the
    // choice of window by label are tested along with the command itself.
    return app.invoke(label, "", command, std::move(args));
  }

  // Calls command with stderr captured into `log`.
  std::expected<Json, std::string> logged_call(const std::string& command,
                                               Json args = Json::object(),
                                               const std::string& label = "main") {
    // GoogleTest allows one stderr capture at a time, so a test must not call this while its own
    // capture is open. The answer is held in a local so that the capture is closed before
    // returning.
    testing::internal::CaptureStderr();
    auto answer = call(command, std::move(args), label);
    log = testing::internal::GetCapturedStderr();
    return answer;
  }

  void write_stamp(std::int64_t stamp) const {
    std::filesystem::create_directories(signin_path);
    // The directory is narrowed to its owner whatever the umask of the test run is.
    // ADirectoryMadeWithTheUsualModeIsUsed covers the wider mode.
    std::filesystem::permissions(signin_path, std::filesystem::perms::owner_all);
    // Truncating matters when a shorter stamp follows a longer one: 50 written over 100 must not
    // keep a leftover digit. The unnamed stream closes at the end of the statement, so the stamp
    // can be read as soon as this returns.
    std::ofstream(signin_path / "signed-out-at", std::ios::trunc) << stamp;
  }

  std::int64_t stamp() const { return signin::read_signed_out_at(signin::SigninDir{signin_path}); }

  // Returns a copy taken at the moment of the call, so a test has to call it again after each
  // action to see new navigations or clears. It needs the "main" window's record to exist.
  framework::headless::WindowRecord main() const { return *app.record("main"); }

  // The order of these members matters. The path is built from the scratch directory and the
  // variable from the path, and all of them are in place before the app is built. Destruction runs
  // the other way, so the app is gone before its store, its variables and its directory.
  test_support::ScratchDir scratch;
  std::filesystem::path signin_path = scratch.path() / "signin";
  ScopedEnv signin_dir{"ORVIK_SIGNIN_DIR", signin_path.c_str()};
  // With no value given, shared sign-in is on, as in the nullopt case above, whatever the caller's
  // environment says. Tests that need it off declare a ScopedEnv of their own.
  ScopedEnv enabled{"ORVIK_SHARED_SIGNIN", nullptr};
  test_support::ScopedMemoryStore vault;
  framework::headless::App app{{.handler = shell::CommandRouter{}}};
  std::string log;
};

// The label and the address both count: "private-x" shows the panel's page but has the wrong
// label, and "other" is on a www host instead of the panel host. Both get "no" with the switch on
// or off, so the page is checked before the switch; otherwise a switched-off mint would answer
// false here.
TEST_F(SigninTest, OtherPagesGetNoFromAllButForgetAlsoWhenOff) {
  add_window("private-x", kOwnPage);
  add_window("other", "https://www." + std::string(build_settings::kMakerDomain) + "/app");
  for (const char* switched : {"1", "0"}) {
    ScopedEnv value("ORVIK_SHARED_SIGNIN", switched);
    for (const std::string label : {"private-x", "other"}) {
      const std::pair<std::string, Json> calls[] = {
          {"orvik_signin_state", Json::object()},
          {"orvik_signin_mint", Json{{"access", "token"}}},
          {"orvik_signin_share", Json{{"ticket", "ticket"}}},
          {"orvik_signin_forget_here", Json::object()},
      };
      for (const auto& [command, args] : calls) {
        auto answer = logged_call(command, args, label);
        ASSERT_FALSE(answer) << command;
        EXPECT_EQ(answer.error(), "no") << command;
        // A refusal is silent: the command stops before reaching the tasks that write the mint,
        // adopt and forget lines.
        EXPECT_EQ(log, "") << command;
      }
    }
  }
  EXPECT_EQ(app.record("private-x")->cleared_data_count, 0);
  EXPECT_TRUE(app.record("private-x")->navigations.empty());
  EXPECT_FALSE(std::filesystem::exists(signin_path));  // no lock was taken

  // The forget command reads no window: with no record it answers false and signs out.
  auto forgot = logged_call("orvik_signin_forget", Json::object(), "other");
  ASSERT_TRUE(forgot) << forgot.error();
  EXPECT_EQ(*forgot, Json(false));
  EXPECT_EQ(log, "[orvik-signin] forget: no record\n");
  // The stamp is written even though there was no record to remove, so other apps watching the
  // directory still learn of the sign-out.
  EXPECT_GT(stamp(), 0);
}

TEST_F(SigninTest, SwitchedOffCommandsAnswerFalseAndTouchNothing) {
  ScopedEnv off("ORVIK_SHARED_SIGNIN", " 0 ");
  vault.store().put_text(kRecordTarget, kValidRecord);
  EXPECT_EQ(call("orvik_signin_state"), (Json{{"signed_in", false}}));
  // The blank arguments are deliberate. With sign-in on, the same values fail with bad-token and
  // bad-ticket, so an answer of false shows that the switch is looked at before the arguments.
  for (const auto& [command, args] : {std::pair{"orvik_signin_mint", Json{{"access", "  "}}},
                                      std::pair{"orvik_signin_share", Json{{"ticket", ""}}},
                                      std::pair{"orvik_signin_forget", Json::object()}}) {
    EXPECT_EQ(logged_call(command, args), Json(false)) << command;
    EXPECT_EQ(log, "") << command;
  }
  EXPECT_EQ(vault.store().text_of(kRecordTarget), kValidRecord);
  EXPECT_FALSE(std::filesystem::exists(signin_path));
  EXPECT_EQ(main().cleared_data_count, 0);
}

// Switched off, the command leaves out the shared half: the record stays and no "no record" or
// "record removed" line appears. The local half still runs: the stamp 77 becomes the baseline, the
// browsing data is cleared and the panel address is loaded.
TEST_F(SigninTest, ForgetHereSwitchedOffStillCleansUpLocallyAndLoadsThePanelAddress) {
  ScopedEnv off("ORVIK_SHARED_SIGNIN", "0");
  vault.store().put_text(kRecordTarget, kValidRecord);
  write_stamp(77);
  auto answer = logged_call("orvik_signin_forget_here");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json(false));
  EXPECT_EQ(log, "[orvik-signin] forget: this app clears its cookies now\n");
  EXPECT_EQ(shell::last_seen_signed_out_at.load(), 77);
  EXPECT_EQ(vault.store().text_of(kRecordTarget), kValidRecord);
  // The expected address goes through the URL parser because the recorded navigation is the parsed
  // form, which can differ in spelling from the constant.
  auto panel = core::url::parse(shell::PANEL_ADDRESS);
  ASSERT_TRUE(panel);
  EXPECT_EQ(main().navigations, std::vector<std::string>{panel->href()});
  // The reference keeps the temporary record alive to the end of the test. Both searches have to
  // run over this one copy, since iterators from two calls of main() would belong to different
  // vectors and could not be compared.
  const auto& ops = main().operations;
  auto cleared = std::ranges::find(ops, "clear_browsing_data");
  auto navigated = std::ranges::find(ops, "navigate");
  ASSERT_NE(cleared, ops.end());
  // Clearing has to come first, or the newly loaded page could still send the old cookies. That a
  // navigation took place was already checked above.
  EXPECT_LT(cleared, navigated);
}

// A missing record, unreadable text, another version and a failing store all give a plain
// signed_in false, not an error, and nothing is logged. The page therefore cannot tell these cases
// apart.
TEST_F(SigninTest, StateAnswersFromTheStoredRecord) {
  struct Case {
    std::optional<std::string> stored;
    bool fail_store;
    bool signed_in;
  };
  const Case cases[] = {
      {std::nullopt, false, false},
      {kValidRecord, false, true},
      {"{not json", false, false},
      {R"({"v":2,"user_id":"user-1","refresh_token":"refresh-token-0123456789"})", false, false},
      {kValidRecord, true, false},
  };
  for (const Case& c : cases) {
    // The failure is lifted before the old record is removed, so a case that broke the store
    // cannot disturb the next one. The result of the removal is ignored because the first case has
    // nothing to remove.
    vault.store().fail_with(std::nullopt);
    (void)vault.store().remove(kRecordTarget);
    if (c.stored) {
      vault.store().put_text(kRecordTarget, *c.stored);
    }
    if (c.fail_store) {
      vault.store().fail_with("store down");
    }
    auto answer = logged_call("orvik_signin_state");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->dump(), c.signed_in ? R"({"signed_in":true})" : R"({"signed_in":false})");
    EXPECT_EQ(log, "");
  }
}

// Records the threads that read the credential, then reads the memory store.
class ReaderRecordingStore final : public platform::CredentialStore {
 public:
  explicit ReaderRecordingStore(std::shared_ptr<platform::CredentialStore> inner)
      : inner_(std::move(inner)) {}
  std::expected<void, std::string> write(const platform::GenericCredential& credential) override {
    return inner_->write(credential);
  }
  std::expected<std::optional<platform::GenericCredential>, std::string> read(
      std::string_view target_name) override {
    {
      // The lock covers only the list of threads and is released before the inner read, so a slow
      // read does not block readers().
      std::lock_guard lock(mutex_);
      readers_.push_back(std::this_thread::get_id());
    }
    return inner_->read(target_name);
  }
  std::expected<bool, std::string> remove(std::string_view target_name) override {
    return inner_->remove(target_name);
  }
  // Hands out a copy made under the lock, so the caller can look through it while reads go on. The
  // mutex is mutable to let this const method lock it.
  std::vector<std::thread::id> readers() const {
    std::lock_guard lock(mutex_);
    return readers_;
  }

 private:
  std::shared_ptr<platform::CredentialStore> inner_;
  mutable std::mutex mutex_;
  std::vector<std::thread::id> readers_;
};

// The store can hang (a stopped keyring daemon): the state command reads it away from the thread
// that delivers page calls (here the test's own) and answers from there.
TEST_F(SigninTest, StateReadsTheStoreAwayFromThePageCallThread) {
  auto memory = std::make_shared<test_support::MemoryCredentialStore>();
  memory->put_text(kRecordTarget, kValidRecord);
  auto recording = std::make_shared<ReaderRecordingStore>(memory);
  platform::set_default_credential_store(recording);
  auto answer = call("orvik_signin_state");
  // The recording store is taken out before the assertions. A failing ASSERT leaves the test at
  // once and would otherwise keep this store as the default for later tests.
  platform::set_default_credential_store(nullptr);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(), R"({"signed_in":true})");
  const auto readers = recording->readers();
  // Exactly one read is expected. This has to be an ASSERT, because front() on an empty list is
  // undefined.
  ASSERT_EQ(readers.size(), 1u);
  EXPECT_NE(readers.front(), std::this_thread::get_id());
}

TEST_F(SigninTest, BlankTokensFailBeforeTheLockAndSendNothing) {
  const struct {
    const char* command;
    const char* key;
    const char* code;
    const char* line;
  } cases[] = {
      {"orvik_signin_mint", "access", "bad-token", "[orvik-signin] mint: bad-token\n"},
      {"orvik_signin_share", "ticket", "bad-ticket", "[orvik-signin] adopt: bad-ticket\n"},
  };
  for (const auto& c : cases) {
    // Blank means empty after trimming, and the ideographic space U+3000 is trimmed as well.
    for (const char* blank : {"", " ", "\t\u3000\n"}) {
      auto answer = logged_call(c.command, Json{{c.key, blank}});
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), c.code);
      EXPECT_EQ(log, c.line);
    }
  }
  // Taking the lock would have created the sign-in directory, so its absence shows that the check
  // on the token came first.
  EXPECT_FALSE(std::filesystem::exists(signin_path));
}

TEST_F(SigninTest, MissingArgumentsAreTheRoutersError) {
  // The number 5 has the wrong type and the later share call has no ticket key at all. Both are
  // rejected while the arguments are read, so the page gets the router's long text instead of a
  // short code such as bad-token.
  auto mint = call("orvik_signin_mint", Json{{"access", 5}});
  ASSERT_FALSE(mint);
  EXPECT_EQ(mint.error(),
            "invalid args `access` for command `orvik_signin_mint`: invalid type: integer `5`, "
            "expected a string");
  auto share = call("orvik_signin_share");
  ASSERT_FALSE(share);
  EXPECT_EQ(share.error(),
            "invalid args `ticket` for command `orvik_signin_share`: command orvik_signin_share "
            "missing required key ticket");
}

TEST_F(SigninTest, AHeldLockIsBusyAndForgetHereThenChangesNothing) {
  vault.store().put_text(kRecordTarget, kValidRecord);
  write_stamp(40);
  // The baseline 12 differs from the stamp 40 on purpose. If forget_here moved the baseline before
  // it had the lock, 40 would show up in the check at the end.
  shell::last_seen_signed_out_at = 12;
  // The test holds this lock until it ends. The commands run in the same process and still find it
  // taken, so the lock also excludes holders within one process.
  auto lock = signin::acquire_device_lock(signin::SigninDir{signin_path}, std::chrono::seconds(1));
  ASSERT_TRUE(lock);
  const struct {
    const char* command;
    Json args;
    const char* line;
  } cases[] = {
      {"orvik_signin_mint", Json{{"access", "token"}}, "[orvik-signin] mint: busy\n"},
      {"orvik_signin_share", Json{{"ticket", "ticket"}}, "[orvik-signin] adopt: busy\n"},
      {"orvik_signin_forget_here", Json::object(), "[orvik-signin] forget: busy\n"},
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    auto answer = logged_call(c.command, c.args);
    // Each command keeps trying for at least three seconds before it gives up, so the three cases
    // together take nine seconds or more.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "busy");
    EXPECT_EQ(log, c.line);
  }
  EXPECT_EQ(shell::last_seen_signed_out_at.load(), 12);
  EXPECT_EQ(main().cleared_data_count, 0);
  EXPECT_TRUE(main().navigations.empty());
  EXPECT_EQ(vault.store().text_of(kRecordTarget), kValidRecord);
  EXPECT_EQ(stamp(), 40);
}

TEST_F(SigninTest, ForgetWithAFailingStoreIsNoVault) {
  vault.store().fail_with("store down");
  auto answer = logged_call("orvik_signin_forget");
  ASSERT_FALSE(answer);
  // The page gets only the short code; the store's own message, "store down", appears neither in
  // the answer nor in the log.
  EXPECT_EQ(answer.error(), "no-vault");
  EXPECT_EQ(log, "[orvik-signin] forget: no-vault\n");
}

TEST_F(SigninTest, ForgetHereMovesTheBaselineSoTheWatcherStaysQuiet) {
  auto answer = logged_call("orvik_signin_forget_here");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json(false));
  EXPECT_EQ(log,
            "[orvik-signin] forget: no record\n"
            "[orvik-signin] forget: this app clears its cookies now\n");
  EXPECT_GT(stamp(), 0);
  // The command's own sign-out writes a new stamp. Were the baseline not moved up to it, this
  // app's watcher would take it for a sign-out elsewhere, clear the cookies a second time and load
  // the start address.
  EXPECT_EQ(shell::last_seen_signed_out_at.load(), stamp());
  EXPECT_EQ(main().cleared_data_count, 1);

  auto window = app.handle().window("main");
  testing::internal::CaptureStderr();
  // True means that the webview could be reached, not that a sign-out was found. The unchanged
  // counts below show that this check did nothing.
  EXPECT_TRUE(shell::check_signed_out_elsewhere(*window, kStart));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(main().cleared_data_count, 1);
  EXPECT_EQ(main().navigations.size(), 1u);
}

TEST_F(SigninTest, AfterForgetTheWatcherReactsOnceAndLoadsTheStartAddress) {
  ASSERT_TRUE(call("orvik_signin_forget"));
  EXPECT_EQ(shell::last_seen_signed_out_at.load(), 0);  // forget leaves the baseline
  auto window = app.handle().window("main");
  testing::internal::CaptureStderr();
  // The first check finds a stamp above the baseline 0, reacts and raises the baseline to that
  // stamp. The second finds the two equal and stays quiet, which is why the log holds the message
  // once.
  EXPECT_TRUE(shell::check_signed_out_elsewhere(*window, kStart));
  EXPECT_TRUE(shell::check_signed_out_elsewhere(*window, kStart));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[orvik-signin] signed out elsewhere: clearing this app's cookies and showing the "
            "sign-in wall\n");
  EXPECT_EQ(shell::last_seen_signed_out_at.load(), stamp());
  EXPECT_EQ(main().cleared_data_count, 1);
  EXPECT_EQ(main().navigations, std::vector<std::string>{kStart});
}

TEST_F(SigninTest, OnlyAStampGreaterThanTheLastSeenCounts) {
  auto window = app.handle().window("main");
  struct Step {
    std::optional<std::int64_t> stamp;  // nullopt: the file removed
    bool reacts;
  };
  // Starting from 0, the stamp 100 reacts; the same 100, the lower 50 and a removed file do not.
  // Then 101 is above 100 and reacts, while -5 is ignored. That makes two reactions, with the
  // baseline ending at 101.
  const Step steps[] = {
      {std::nullopt, false}, {100, true}, {100, false}, {50, false},
      {std::nullopt, false}, {101, true}, {-5, false},
  };
  int reactions = 0;
  for (const Step& step : steps) {
    if (step.stamp) {
      write_stamp(*step.stamp);
    } else {
      // In the first step neither the stamp nor its directory exists yet; remove then returns
      // false and does not throw.
      std::filesystem::remove(signin_path / "signed-out-at");
    }
    EXPECT_TRUE(shell::check_signed_out_elsewhere(*window, kStart));
    reactions += step.reacts ? 1 : 0;
    EXPECT_EQ(main().cleared_data_count, reactions);
    EXPECT_EQ(main().navigations.size(), static_cast<std::size_t>(reactions));
  }
  EXPECT_EQ(shell::last_seen_signed_out_at.load(), 101);
}

TEST_F(SigninTest, ACheckThatCannotReachTheWebviewIsFalse) {
  auto window = app.handle().window("main");
  // No sign-out: the address request tells whether the webview is there.
  app.fail_operation("main", "url", "gone");
  EXPECT_FALSE(shell::check_signed_out_elsewhere(*window, kStart));
  // A sign-out with a failing clear still navigates; a failing navigation is false.
  app.fail_operation("main", "clear_browsing_data", "cannot clear");
  write_stamp(10);
  // The address request is still set to fail here, yet the check is true: after a sign-out the
  // result of the navigation decides, and the address is not needed.
  EXPECT_TRUE(shell::check_signed_out_elsewhere(*window, kStart));
  EXPECT_EQ(main().navigations, std::vector<std::string>{kStart});
  app.fail_operation("main", "navigate", "gone");
  write_stamp(11);
  EXPECT_FALSE(shell::check_signed_out_elsewhere(*window, kStart));
  // A start address that does not parse: the address request answers.
  app.fail_operation("main", "navigate", "");
  app.fail_operation("main", "url", "");
  write_stamp(12);
  EXPECT_TRUE(shell::check_signed_out_elsewhere(*window, "not an address"));
  // The one navigation is the one made for stamp 10. Neither the failed attempt for 11 nor the
  // unparsable address for 12 added another.
  EXPECT_EQ(main().navigations.size(), 1u);
}

TEST_F(SigninTest, TheWatchLoopEndsOnceTheWindowIsClosed) {
  auto window = app.handle().window("main");
  write_stamp(3);
  // A thread cannot be joined with a time limit, so the promise reports the end of the loop and
  // the wait on its future is bounded to four seconds.
  std::promise<void> ended;
  std::thread watcher([&] {
    shell::signin_watch_loop(*window, kStart);
    ended.set_value();
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(window->close());
  EXPECT_EQ(ended.get_future().wait_for(std::chrono::seconds(4)), std::future_status::ready);
  watcher.join();
  // The first check ran 1.5 s after the start, found the window closed and ended the loop.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400));
}

TEST_F(SigninTest, TheFocusHookChecksOnFocusGainOnly) {
  auto window = app.handle().window("main");
  shell::install_window_focus_hook(app.handle(), *window, kStart);
  // The stamp is written before the events are sent, so a check run by any of the four events
  // below would find 20 above 0 and clear the data. The count of 0 therefore shows that no check
  // took place.
  write_stamp(20);
  using Kind = framework::WindowEvent::Kind;
  for (const framework::WindowEvent& event :
       {framework::WindowEvent{.kind = Kind::focused, .focused = false},
        framework::WindowEvent{.kind = Kind::moved}, framework::WindowEvent{.kind = Kind::resized},
        framework::WindowEvent{.kind = Kind::theme_changed, .dark = true}}) {
    app.send_event("main", event);
  }
  EXPECT_EQ(main().cleared_data_count, 0);
  app.send_event("main", {.kind = Kind::focused, .focused = true});
  EXPECT_EQ(main().cleared_data_count, 1);
  EXPECT_EQ(main().navigations, std::vector<std::string>{kStart});
}

// The watcher thread and the focus hook may check at the same moment; each reaction is whole.
TEST_F(SigninTest, ChecksFromSeveralThreadsAtOnce) {
  auto window = app.handle().window("main");
  write_stamp(1000);
  std::vector<std::thread> threads;
  std::atomic<int> false_results{0};
  // Four threads with 20 checks each make 80 checks against the single stamp 1000.
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        if (!shell::check_signed_out_elsewhere(*window, kStart)) {
          ++false_results;
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(false_results.load(), 0);
  EXPECT_EQ(shell::last_seen_signed_out_at.load(), 1000);
  // Overlapping checks may both react to one stamp, never more often than there are threads.
  EXPECT_GE(main().cleared_data_count, 1);
  // Once a thread has reacted, the baseline is 1000 and its later rounds find nothing newer. So a
  // thread reacts at most once, and only checks that overlap at the start can add to the count.
  EXPECT_LE(main().cleared_data_count, 4);
  EXPECT_EQ(main().navigations.size(), static_cast<std::size_t>(main().cleared_data_count));
}

}  // namespace

namespace {

// A sign-in directory that another program made with the usual mode serves the commands and the
// watcher.
TEST_F(SigninTest, ADirectoryMadeWithTheUsualModeIsUsed) {
  // With umask 022 mkdir gives mode 755, which others can read, unlike the owner-only directory
  // from write_stamp. The path is passed as the first word after the script, which the inner shell
  // sees as $0.
  const std::string command = "sh -c 'umask 022 && mkdir \"$0\"' '" + signin_path.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The trailing slash also has to be accepted. The forget command and the watcher's check both
  // find the directory through this variable, and the reaction below shows that they meet at the
  // same stamp.
  ScopedEnv slash("ORVIK_SIGNIN_DIR", (signin_path.string() + "/").c_str());
  auto forgot = logged_call("orvik_signin_forget");
  ASSERT_TRUE(forgot) << forgot.error();
  EXPECT_EQ(log, "[orvik-signin] forget: no record\n");
  auto window = app.handle().window("main");
  EXPECT_TRUE(shell::check_signed_out_elsewhere(*window, kStart));
  EXPECT_EQ(main().navigations, std::vector<std::string>{kStart});
}

}  // namespace
