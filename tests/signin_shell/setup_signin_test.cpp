// The sign-in steps of the setup: the hand-off (or "start: off") before the window, and the focus
// hook and watcher after it, only when shared sign-in is on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "build_settings.h"
#include "framework/headless/headless_app.h"
#include "src/main/setup.h"
#include "src/signin/last_seen_signed_out_at.h"
#include "tests/shell/recording_starter.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using Kind = framework::WindowEvent::Kind;

const std::string kStart = "https://" + std::string(build_settings::kPanelHost) + "/app/x?y=1";

class SetupSignin : public ::testing::Test {
 protected:
  SetupSignin() { shell::last_seen_signed_out_at = 0; }

  void write_stamp(std::int64_t stamp) const {
    fs::create_directories(signin_path);
    fs::permissions(signin_path, fs::perms::owner_all);
    std::ofstream(signin_path / "signed-out-at", std::ios::trunc) << stamp;
  }

  void run_setup(std::string_view start = kStart) {
    framework::App handle = app.handle();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(shell::setup(handle, "Title", start, starter, ""));
    log = testing::internal::GetCapturedStderr();
  }

  framework::headless::WindowRecord main() const { return *app.record("main"); }

  test_support::ScratchDir scratch;
  fs::path signin_path = scratch.path() / "signin";
  ScopedEnv signin_dir{"ORVIK_SIGNIN_DIR", signin_path.c_str()};
  test_support::ScopedMemoryStore vault;
  shell_test::RecordingStarter starter;
  framework::headless::App app;
  std::string log;
};

TEST_F(SetupSignin, OffLogsStartOffAndInstallsNeitherHookNorWatcher) {
  ScopedEnv off("ORVIK_SHARED_SIGNIN", "\t0");
  write_stamp(7);
  run_setup();
  EXPECT_EQ(log, "[orvik-signin] start: off\n");
  EXPECT_EQ(main().url, kStart);
  EXPECT_EQ(shell::last_seen_signed_out_at.load(), 0);
  app.send_event("main", {.kind = Kind::focused, .focused = true});
  std::this_thread::sleep_for(std::chrono::milliseconds(1700));
  EXPECT_EQ(main().cleared_data_count, 0);
  EXPECT_TRUE(main().navigations.empty());
}

TEST_F(SetupSignin, OnRunsTheHandOffThenWatchesWithHookAndThread) {
  ScopedEnv on("ORVIK_SHARED_SIGNIN", nullptr);
  write_stamp(7);
  run_setup();
  EXPECT_EQ(log, "[orvik-signin] start: own sign-in (no-record)\n");
  EXPECT_EQ(main().url, kStart);
  EXPECT_EQ(shell::last_seen_signed_out_at.load(), 7);  // the baseline
  EXPECT_EQ(main().init_script.find("window.__OV_PANEL_URL=\"" + kStart + "\";"), 0u);

  // The focus hook reacts at once to a newer stamp.
  write_stamp(8);
  app.send_event("main", {.kind = Kind::focused, .focused = true});
  EXPECT_EQ(main().cleared_data_count, 1);
  EXPECT_EQ(main().navigations, std::vector<std::string>{kStart});

  // The watcher thread notices the next one within 1.5 s.
  write_stamp(9);
  std::this_thread::sleep_for(std::chrono::milliseconds(1700));
  EXPECT_EQ(main().cleared_data_count, 2);
  EXPECT_EQ(shell::last_seen_signed_out_at.load(), 9);
  // Closed, the window ends the watcher at its next step.
  EXPECT_TRUE(app.handle().window("main")->close());
  std::this_thread::sleep_for(std::chrono::milliseconds(1700));
}

}  // namespace
