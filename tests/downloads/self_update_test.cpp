#include "src/main/self_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "tests/downloads/download_fixture.h"
#include "tests/downloads/stand_in_log.h"
#include "tests/shell/recording_starter.h"

namespace {

using downloads_test::DownloadFixture;
using downloads_test::read_file;
using downloads_test::StandIns;
using downloads_test::write_file;
using framework::Json;
using platform::ChildOutput;

class SelfUpdateTest : public DownloadFixture {
 protected:
  std::expected<std::string, std::string> install(platform::ProcessStarter& starter) {
    return shell::orvik_update_install(app.handle(), *app.handle().state<shell::UpdateDownload>(),
                                       starter, [this](framework::App) { ++exit_threads; });
  }

  std::size_t chunk_bytes(std::size_t bytes) {
    std::string data;
    for (std::size_t i = 0; i < bytes / 3; ++i) {
      data += "AAAA";
    }
    return ok("orvik_update_chunk", Json{{"data", data}}).get<std::size_t>();
  }

  int exit_threads = 0;
};

TEST_F(SelfUpdateTest, StartCommandsBySuffix) {
  const std::filesystem::path dir = "/tmp/orvik-update";
  for (const std::string name : {"Setup.EXE", "setup.msi", "a.Exe"}) {
    const platform::ProcessCommand command = shell::update_start_command(dir / name);
    EXPECT_EQ(command.program, "cmd");
    EXPECT_EQ(command.arguments, (std::vector<std::string>{"/C", "start", "", (dir / name).string(),
                                                           "/S", "/UPDATE", "/R"}));
    EXPECT_TRUE(command.hidden);
    EXPECT_EQ(command.standard_output, ChildOutput::discard);
    EXPECT_EQ(command.standard_error, ChildOutput::discard);
  }
  const platform::ProcessCommand appimage = shell::update_start_command(dir / "x.AppImage");
  EXPECT_EQ(appimage.program, (dir / "x.AppImage").string());
  EXPECT_TRUE(appimage.arguments.empty());
  EXPECT_FALSE(appimage.hidden);
  EXPECT_EQ(appimage.standard_output, ChildOutput::discard);
  const platform::ProcessCommand deb = shell::update_start_command(dir / "x.DEB");
  EXPECT_EQ(deb.program, "xdg-open");
  EXPECT_EQ(deb.arguments, std::vector<std::string>{(dir / "x.DEB").string()});
  EXPECT_FALSE(deb.hidden);
  EXPECT_EQ(deb.standard_error, ChildOutput::discard);
}

TEST_F(SelfUpdateTest, ACompleteDownloadIsStartedThroughCmdWithoutWaiting) {
  StandIns stand_ins;
  test_support::ScopedEnv slow("ORVIK_STAND_IN_CMD_SLEEP", "3");
  const std::string path =
      ok("orvik_update_begin", Json{{"filename", "Setup.EXE"}, {"total", 999}}).get<std::string>();
  EXPECT_EQ(chunk_bytes(999), 999u);
  const auto start = std::chrono::steady_clock::now();
  auto installed = install(platform::system_process_starter());
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(*installed, path);
  EXPECT_EQ(exit_threads, 1);
  ASSERT_TRUE(downloads_test::poll_calls(stand_ins, 1));
  const auto calls = stand_ins.calls();
  EXPECT_EQ(calls[0].program, "cmd");
  EXPECT_EQ(calls[0].arguments,
            (std::vector<std::string>{"/C", "start", "", path, "/S", "/UPDATE", "/R"}));
  // The slot and the file stay as they were.
  auto slot = app.handle().state<shell::UpdateDownload>()->lock();
  EXPECT_EQ(slot->file, std::filesystem::path(path));
  EXPECT_EQ(slot->received, 999u);
  EXPECT_EQ(read_file(path).size(), 999u);
}

TEST_F(SelfUpdateTest, SizeChecks) {
  shell_test::RecordingStarter starter;
  EXPECT_EQ(install(starter).error(), "no download in progress");

  ok("orvik_update_begin", Json{{"filename", "a.msi"}});
  EXPECT_EQ(install(starter).error(), "incomplete download");  // empty

  chunk_bytes(4998);
  EXPECT_TRUE(install(starter));  // no total given

  const std::string path =
      ok("orvik_update_begin", Json{{"filename", "b.exe"}, {"total", 1200}}).get<std::string>();
  chunk_bytes(999);
  EXPECT_EQ(install(starter).error(), "size mismatch");
  EXPECT_EQ(install(starter).error(), "size mismatch");

  ok("orvik_update_begin", Json{{"filename", "b.exe"}, {"total", 999}});
  chunk_bytes(999);
  std::ofstream(path, std::ios::app) << "grown";
  EXPECT_EQ(install(starter).error(), "incomplete download");
  std::filesystem::remove(path);
  EXPECT_EQ(install(starter).error(), "incomplete download");
  EXPECT_EQ(starter.detached.size(), 1u);
  EXPECT_EQ(exit_threads, 1);
  EXPECT_EQ(app.handle().state<shell::UpdateDownload>()->lock()->file, std::filesystem::path(path));
}

TEST_F(SelfUpdateTest, AStartThatFailsStartsNoExitThread) {
  test_support::ScopedEnv no_xdg_open("PATH", tmp.path().c_str());
  ok("orvik_update_begin", Json{{"filename", "x.deb"}});
  chunk_bytes(3);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto installed = install(platform::system_process_starter());
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "Failed to start installer: No such file or directory");
  }
  EXPECT_EQ(exit_threads, 0);
  EXPECT_FALSE(app.exit_code());
}

TEST_F(SelfUpdateTest, ADebIsOpenedWithXdgOpen) {
  StandIns stand_ins;
  const std::string path = ok("orvik_update_begin", Json{{"filename", "x.deb"}}).get<std::string>();
  chunk_bytes(3);
  ASSERT_TRUE(install(platform::system_process_starter()));
  ASSERT_TRUE(downloads_test::poll_calls(stand_ins, 1));
  EXPECT_EQ(stand_ins.calls()[0].program, "xdg-open");
  EXPECT_EQ(stand_ins.calls()[0].arguments, std::vector<std::string>{path});
}

TEST_F(SelfUpdateTest, AnAppImageGetsItsExecutableBitForTheUserAndRunsItself) {
  const std::filesystem::path marker = tmp.path() / "started";
  const std::string script = "#!/bin/sh\necho \"$#\" > '" + marker.string() + "'\n";
  const std::string path =
      ok("orvik_update_begin", Json{{"filename", "Shell.AppImage"}}).get<std::string>();
  write_file(path, script);
  app.handle().state<shell::UpdateDownload>()->lock()->received = script.size();
  ASSERT_TRUE(install(platform::system_process_starter()));
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(read_file(marker), "0\n");
}

// The folder swapped after the begin: the size check and the mode change reach the download in
// the folder that the begin opened, and nothing is started through the swapped name.
TEST_F(SelfUpdateTest, ASwappedFolderIsNeverStarted) {
  shell_test::RecordingStarter starter;
  for (const downloads_test::Swap how :
       {downloads_test::Swap::link, downloads_test::Swap::folder}) {
    for (const std::string name : {"x.AppImage", "x.exe", "x.deb"}) {
      ok("orvik_update_begin", Json{{"filename", name}, {"total", 3}});
      chunk_bytes(3);
      const std::filesystem::path moved = swap_folder("orvik-update", how, name, "XYZ");
      const std::filesystem::path planted_file = planted("orvik-update", how, name);
      std::filesystem::permissions(
          planted_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
      auto installed = install(starter);
      ASSERT_FALSE(installed) << name;
      EXPECT_EQ(installed.error(),
                "Failed to start installer: " + swap_refusal("orvik-update", how));
      EXPECT_EQ(read_file(planted_file), "XYZ");
      struct stat status {};
      ASSERT_EQ(::stat(planted_file.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, 0600u) << name;
      EXPECT_EQ(read_file(moved / name).size(), 3u);
      std::filesystem::remove_all(folder("orvik-update"));
      std::filesystem::remove_all(folder("elsewhere"));
      std::filesystem::remove_all(moved);
    }
  }
  EXPECT_TRUE(starter.detached.empty());
  EXPECT_EQ(exit_threads, 0);
}

TEST_F(SelfUpdateTest, TheApplicationEndsWithCodeZeroAbout900MsAfterTheStart) {
  const auto start = std::chrono::steady_clock::now();
  shell::start_exit_after_update_thread(app.handle());
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_FALSE(app.exit_code());
  while (!app.exit_code() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(app.exit_code(), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

TEST_F(SelfUpdateTest, TheCommandThroughTheRouter) {
  StandIns stand_ins;
  EXPECT_EQ(failure("orvik_update_install"), "no download in progress");
  const std::string path = ok("orvik_update_begin", Json{{"filename", "s.exe"}}).get<std::string>();
  chunk_bytes(3);
  EXPECT_EQ(ok("orvik_update_install"), Json(path));
  ASSERT_TRUE(downloads_test::poll_calls(stand_ins, 1));
  for (int i = 0; i < 300 && !app.exit_code(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(app.exit_code(), 0);
}

}  // namespace
