#include "src/fennet/fennet_install.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "tests/downloads/download_fixture.h"
#include "tests/downloads/stand_in_log.h"

namespace {

using downloads_test::DownloadFixture;
using downloads_test::read_file;
using downloads_test::StandIns;
using downloads_test::Swap;
using framework::Json;

class FennetInstallTest : public DownloadFixture {
 protected:
  // Begins an add-on download of `filename` and streams `data` (base64) into it.
  std::string download(const std::string& filename, const std::string& data, Json total = nullptr) {
    Json args{{"filename", filename}, {"total", total}};
    const std::string path = ok("orvik_fennet_begin", args).get<std::string>();
    if (!data.empty()) {
      ok("orvik_fennet_chunk", Json{{"data", data}});
    }
    return path;
  }

  StandIns stand_ins;
};

TEST(FennetInstallerCommand, MsiThroughMsiexecEverythingElseWithS) {
  const std::filesystem::path dir = "/tmp/orvik-fennet";
  for (const std::string name : {"a.msi", "SETUP.MSI"}) {
    const platform::ProcessCommand command = fennet::fennet_installer_command(dir / name);
    EXPECT_EQ(command.program, "cmd");
    EXPECT_EQ(command.arguments, (std::vector<std::string>{"/C", "start", "", "/wait", "msiexec",
                                                           "/i", (dir / name).string(), "/qn"}));
    EXPECT_TRUE(command.hidden);
    EXPECT_EQ(command.standard_output, platform::ChildOutput::inherit);
  }
  for (const std::string name : {"a.exe", "a.AppImage", "a.deb"}) {
    EXPECT_EQ(fennet::fennet_installer_command(dir / name).arguments,
              (std::vector<std::string>{"/C", "start", "", "/wait", (dir / name).string(), "/S"}));
  }
}

TEST(InstallerExitCode, SignedThirtyTwoBits) {
  const std::pair<std::uint32_t, std::int32_t> cases[] = {
      {0, 0},
      {3, 3},
      {3010, 3010},
      {0x7FFFFFFF, 0x7FFFFFFF},
      {0x80000000u, INT32_MIN},
      {0xFFFFFFFFu, -1},
      {0xC0000005u, -1073741819},
  };
  for (const auto& [code, exit] : cases) {
    EXPECT_EQ(fennet::signed_exit_code(code), exit) << code;
  }
  EXPECT_EQ(fennet::installer_exit_code({.exit_code = 255}), 255);
  EXPECT_EQ(fennet::installer_exit_code({.exit_code = std::nullopt, .signal = 9}), 137);
}

TEST_F(FennetInstallTest, ACompleteDownloadRunsThroughCmdAndIsDeleted) {
  const std::string path = download("Setup.exe", "SGVsbG8=", 5);
  EXPECT_EQ(ok("orvik_fennet_install", Json{{"kind", "msi"}}).dump(), R"({"exit":0})");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(app.handle().state<shell::FennetDownload>()->lock()->file);
  const auto calls = stand_ins.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].program, "cmd");
  // The installer runs under its own name from a folder of its own in the download folder.
  ASSERT_EQ(calls[0].arguments.size(), 6u);
  const std::filesystem::path ran = calls[0].arguments[4];
  EXPECT_EQ(ran.filename(), "Setup.exe");
  EXPECT_EQ(ran.parent_path().parent_path(), folder("orvik-fennet"));
  EXPECT_TRUE(ran.parent_path().filename().string().starts_with(".install-")) << ran;
  EXPECT_EQ(calls[0].arguments,
            (std::vector<std::string>{"/C", "start", "", "/wait", ran.string(), "/S"}));
  // The file was there, whole, while the installer ran; afterwards nothing is left.
  EXPECT_EQ(calls[0].files, "185f8db32271fe25f561a6fc938b2e264306ec304eda518007d1764826381969 5 " +
                                ran.string() + "\n");
  EXPECT_TRUE(std::filesystem::is_empty(folder("orvik-fennet")));
  EXPECT_EQ(failure("orvik_fennet_install"), "no download in progress");
}

TEST_F(FennetInstallTest, TheInstallersExitCodeIsTheValue) {
  for (const char* code : {"3", "255", "0"}) {
    test_support::ScopedEnv exit("ORVIK_STAND_IN_CMD_EXIT", code);
    download("a.msi", "QUJD");
    EXPECT_EQ(ok("orvik_fennet_install"), (Json{{"exit", std::stoi(code)}}));
  }
  EXPECT_EQ(stand_ins.calls().size(), 3u);
}

TEST_F(FennetInstallTest, SizeChecksDeleteTheFile) {
  struct Case {
    std::string data;
    Json total;
  };
  const Case cases[] = {{"QUJD", 1200}, {"", nullptr}, {"", 0}, {"QUJD", 2}};
  for (const Case& c : cases) {
    const std::string path = download("a.exe", c.data, c.total);
    EXPECT_EQ(failure("orvik_fennet_install"), "incomplete download") << c.total;
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(failure("orvik_fennet_install"), "no download in progress");
  }
  // A file that grew outside the shell.
  const std::string path = download("a.exe", "QUJD", 0);
  std::ofstream(path, std::ios::app) << "x";
  EXPECT_EQ(failure("orvik_fennet_install"), "incomplete download");
  EXPECT_TRUE(stand_ins.calls().empty());

  // No size announced: the received bytes decide.
  download("a.exe", "QUJD", 0);
  EXPECT_EQ(ok("orvik_fennet_install"), (Json{{"exit", 0}}));
}

TEST_F(FennetInstallTest, KindIsAnOptionalTextAndChangesNothing) {
  download("a.exe", "QUJD");
  EXPECT_EQ(failure("orvik_fennet_install", Json{{"kind", 5}}),
            "invalid args `kind` for command `orvik_fennet_install`: invalid type: integer `5`, "
            "expected a string");
  // The argument error comes before the slot is touched.
  EXPECT_TRUE(app.handle().state<shell::FennetDownload>()->lock()->file);
  ok("orvik_fennet_install", Json{{"kind", nullptr}});
  EXPECT_EQ(stand_ins.calls().at(0).arguments.at(5), "/S");
}

TEST_F(FennetInstallTest, WithoutCmdTheFileStays) {
  test_support::ScopedEnv path_without("PATH", tmp.path().c_str());
  const std::string path = download("a.exe", "QUJD");
  EXPECT_EQ(failure("orvik_fennet_install"), "No such file or directory");
  EXPECT_EQ(read_file(path), "ABC");
  EXPECT_FALSE(app.handle().state<shell::FennetDownload>()->lock()->file);
  EXPECT_EQ(ok("orvik_fennet_cancel"), Json(nullptr));
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(FennetInstallTest, TheShellServesCallsWhileAnInstallerRuns) {
  test_support::ScopedEnv slow("ORVIK_STAND_IN_CMD_SLEEP", "1");
  const std::string first = download("first.exe", "QUJD");
  auto running = std::async(std::launch::async, [&] { return call("orvik_fennet_install"); });
  ASSERT_TRUE(downloads_test::poll_calls(stand_ins, 1));
  EXPECT_EQ(running.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  const std::string second = download("second.exe", "QUJD");
  EXPECT_EQ(ok("orvik_fennet_chunk", Json{{"data", "QQ"}}), 4u);
  EXPECT_EQ(read_file(second), "ABCA");
  EXPECT_EQ(running.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  auto finished = running.get();
  ASSERT_TRUE(finished) << finished.error();
  EXPECT_EQ(*finished, (Json{{"exit", 0}}));
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_TRUE(std::filesystem::exists(second));
  EXPECT_EQ(app.handle().state<shell::FennetDownload>()->lock()->received, 4u);
}

// A page begins a download under the name of the installer that runs: the install deletes only
// the file that it ran, and the new download arrives whole and installs in its turn.
TEST_F(FennetInstallTest, ASameNamedDownloadDuringAnInstallIsKeptWhole) {
  test_support::ScopedEnv slow("ORVIK_STAND_IN_CMD_SLEEP", "3");
  const std::string path = download("x.exe", "QUJD", 3);
  auto running = std::async(std::launch::async, [&] { return call("orvik_fennet_install"); });
  ASSERT_TRUE(downloads_test::poll_calls(stand_ins, 1));
  EXPECT_EQ(download("x.exe", "SGVsbG8=", 6), path);
  EXPECT_EQ(running.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  auto finished = running.get();
  ASSERT_TRUE(finished) << finished.error();
  EXPECT_EQ(*finished, (Json{{"exit", 0}}));
  EXPECT_EQ(ok("orvik_fennet_chunk", Json{{"data", "IQ=="}}), 6u);
  EXPECT_EQ(read_file(path), "Hello!");
  // Nothing but the new download is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder("orvik-fennet"))) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"x.exe"});

  test_support::ScopedEnv quick("ORVIK_STAND_IN_CMD_SLEEP", nullptr);
  EXPECT_EQ(ok("orvik_fennet_install"), (Json{{"exit", 0}}));
  const auto calls = stand_ins.calls();
  ASSERT_EQ(calls.size(), 2u);
  // Each run saw its own download, whole.
  EXPECT_EQ(calls[0].files.substr(0, 67),
            "b5d4045c3f466fa91fe2cc6abe79232a1a57cdf104f7a26e716e0a1e2789df78 3 ");
  EXPECT_EQ(calls[1].files.substr(0, 67),
            "334d016f755cd6dc58c53a86e183882f8ec14f52fb05345887c8a5edd42c87b7 6 ");
  EXPECT_TRUE(std::filesystem::is_empty(folder("orvik-fennet")));
}

// The folder swapped after the begin: the size check and the deletion reach the download in the
// folder that the begin opened, and no path through the swapped name goes to cmd.
TEST_F(FennetInstallTest, ASwappedFolderIsNeverHandedToCmd) {
  for (const Swap how : {Swap::link, Swap::folder}) {
    download("x.exe", "QUJD");
    const std::filesystem::path moved = swap_folder("orvik-fennet", how, "x.exe", "XYZ");
    EXPECT_EQ(failure("orvik_fennet_install"), swap_refusal("orvik-fennet", how));
    EXPECT_EQ(read_file(planted("orvik-fennet", how, "x.exe")), "XYZ");
    EXPECT_TRUE(std::filesystem::is_empty(moved));
    EXPECT_FALSE(app.handle().state<shell::FennetDownload>()->lock()->file);
    std::filesystem::remove_all(folder("orvik-fennet"));
    std::filesystem::remove_all(folder("elsewhere"));
    std::filesystem::remove_all(moved);
  }
  // A short planted file fails the size check without being deleted.
  download("x.exe", "QUJD");
  swap_folder("orvik-fennet", Swap::link, "x.exe", "X");
  EXPECT_FALSE(call("orvik_fennet_install"));
  EXPECT_EQ(read_file(planted("orvik-fennet", Swap::link, "x.exe")), "X");
  EXPECT_TRUE(stand_ins.calls().empty());
}

TEST_F(FennetInstallTest, ABlockingPoolThatIsShutDownGivesTheRuntimesText) {
  download("a.exe", "QUJD");
  framework::Runtime runtime(1, 1);
  runtime.shutdown();
  std::optional<std::expected<fennet::InstallerExit, std::string>> result;
  fennet::orvik_fennet_install(*app.handle().state<shell::FennetDownload>(), std::nullopt,
                               platform::system_process_starter(), runtime,
                               [&](auto outcome) { result = std::move(outcome); });
  ASSERT_TRUE(result);
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error(), framework::Runtime::kBlockingPoolClosed);
  EXPECT_FALSE(app.handle().state<shell::FennetDownload>()->lock()->file);
}

}  // namespace
