#include "src/fennet/fennet_launch.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include "build_settings.h"
#include "core/text/lower_case.h"
#include "tests/downloads/stand_in_log.h"
#include "tests/shell/recording_starter.h"

namespace {

using downloads_test::StandIns;
using downloads_test::write_file;

TEST(PathLessByComponents, Table) {
  const std::pair<std::string, std::string> ordered[] = {
      {"/p/App.exe", "/p/Zed.exe"},    {"/p/Zed.exe", "/p/app.exe"},
      {"/p/a/z.exe", "/p/a-b/a.exe"},  // "a" before "a-b", though "-" sorts before "/"
      {"/p/z.exe", "/p/\xc3\x89.exe"}, {"/p/a", "/p/a/b"},
  };
  for (const auto& [first, second] : ordered) {
    EXPECT_TRUE(fennet::path_less_by_components(first, second)) << first << " < " << second;
    EXPECT_FALSE(fennet::path_less_by_components(second, first)) << second << " < " << first;
  }
  EXPECT_FALSE(fennet::path_less_by_components("/p/a.exe", "/p/a.exe"));
}

// A scratch folder whose path does not name the maker.
class NeutralDir {
 public:
  NeutralDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "launch-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  ~NeutralDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  NeutralDir(const NeutralDir&) = delete;
  NeutralDir& operator=(const NeutralDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class FennetLaunchTest : public ::testing::Test {
 protected:
  FennetLaunchTest() {
    EXPECT_EQ(core::text::to_lower(scratch.path().string()).find("orvik"), std::string::npos);
    std::filesystem::create_directories(root);
  }
  std::expected<void, std::string> launch(const std::string& path) {
    return fennet::orvik_fennet_launch(path, starter);
  }
  std::vector<std::string> started() const {
    std::vector<std::string> programs;
    for (const auto& command : starter.detached) {
      EXPECT_EQ(command.program, "explorer.exe");
      EXPECT_FALSE(command.hidden);
      EXPECT_EQ(command.standard_output, platform::ChildOutput::inherit);
      EXPECT_EQ(command.arguments.size(), 1u);
      programs.push_back(command.arguments.at(0));
    }
    return programs;
  }

  NeutralDir scratch;
  std::filesystem::path root = scratch.path() / "Orvik";
  shell_test::RecordingStarter starter;
};

TEST_F(FennetLaunchTest, AFolderStartsItsFirstProgramThatIsNoUninstaller) {
  for (const char* name : {"unins000.exe", "Uninstall.exe", "Launcher.exe", "app.exe", "notes.txt",
                           "UNINS001.EXE", "Z.EXE"}) {
    write_file(root / name, "");
  }
  ASSERT_TRUE(launch(root.string()));
  ASSERT_TRUE(launch("\"" + root.string() + "/\""));
  EXPECT_EQ(started(), (std::vector<std::string>{(root / "Launcher.exe").string(),
                                                 (root / "Launcher.exe").string()}));
}

TEST_F(FennetLaunchTest, AFolderEntryIsJudgedByItsNameAlone) {
  std::filesystem::create_directory(root / "tools.exe");
  write_file(root / "zz.exe", "");
  ASSERT_TRUE(launch(root.string()));
  EXPECT_EQ(started(), std::vector<std::string>{(root / "tools.exe").string()});
}

TEST_F(FennetLaunchTest, AFolderWithoutAProgram) {
  write_file(root / "unins000.exe", "");
  write_file(root / "readme.txt", "");
  EXPECT_EQ(launch(root.string()).error(), "no program in this folder");
  std::filesystem::create_directory(root / "empty");
  EXPECT_EQ(launch((root / "empty").string()).error(), "no program in this folder");
  EXPECT_TRUE(starter.detached.empty());
}

TEST_F(FennetLaunchTest, AFileIsHandedOnAsItIs) {
  write_file(root / "app.exe", "");
  write_file(root / "readme.txt", "");
  ASSERT_TRUE(launch((root / "app.exe").string()));
  ASSERT_TRUE(launch("\"\"" + (root / "readme.txt").string() + "\""));
  EXPECT_EQ(started(), (std::vector<std::string>{(root / "app.exe").string(),
                                                 (root / "readme.txt").string()}));
}

TEST_F(FennetLaunchTest, ThePathMustNameTheMaker) {
  const std::filesystem::path persian = scratch.path() / std::string(build_settings::kMakerNameFa);
  const std::filesystem::path upper = scratch.path() / "ORVIK-APPS";
  for (const auto& dir : {persian, upper}) {
    std::filesystem::create_directory(dir);
    write_file(dir / "a.exe", "");
    EXPECT_TRUE(launch((dir / "a.exe").string())) << dir;
  }
  write_file(scratch.path() / "other.exe", "");
  // "." and ".." count as resolved: a path that walks out of the maker's folder names it no more,
  // also where the system would have gone elsewhere through a link.
  write_file(root / "app.exe", "");
  std::filesystem::create_directory(scratch.path() / "d");
  std::filesystem::create_directory_symlink(scratch.path() / "d", root / "up");
  EXPECT_TRUE(launch((root / "sub" / ".." / "." / "app.exe").string()));
  const std::pair<std::string, std::string> refused[] = {
      {(root / ".." / "other.exe").string(), "not installed"},
      {(root / "." / ".." / ".." / std::filesystem::path(scratch.path()).filename() / "other.exe")
           .string(),
       "not installed"},
      {"\"" + (root / "up" / ".." / "other.exe").string() + "\"", "not installed"},
      {(root / "..").string(), "not installed"},
      {(scratch.path() / "other.exe").string(), "not a Orvik program"},
      {"/bin/sh", "not a Orvik program"},
      {"/nowhere/other.exe", "not a Orvik program"},
      {"", "not a Orvik program"},
      {"/nowhere/orvik/app.exe", "not installed"},
      {"\"/nowhere/Orvik\"", "not installed"},
  };
  for (const auto& [path, error] : refused) {
    auto launched = launch(path);
    ASSERT_FALSE(launched) << path;
    EXPECT_EQ(launched.error(), error) << path;
  }
  EXPECT_EQ(started(),
            (std::vector<std::string>{(persian / "a.exe").string(), (upper / "a.exe").string(),
                                      (root / "app.exe").string()}));
}

// The system would stop reading the path at a zero byte: the part after it must not pass the
// name test for a file before it.
TEST_F(FennetLaunchTest, AZeroByteDoesNotCutThePath) {
  write_file(scratch.path() / "other.exe", "");
  const std::string path = (scratch.path() / "other.exe").string() + std::string(1, '\0') + "orvik";
  auto launched = launch(path);
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error(), "not installed");
  EXPECT_TRUE(starter.detached.empty());
}

TEST_F(FennetLaunchTest, ThroughTheStandInExplorer) {
  write_file(root / "app.exe", "");
  {
    StandIns stand_ins;
    ASSERT_TRUE(fennet::orvik_fennet_launch(root.string(), platform::system_process_starter()));
    ASSERT_TRUE(downloads_test::poll_calls(stand_ins, 1));
    EXPECT_EQ(stand_ins.calls()[0].program, "explorer.exe");
    EXPECT_EQ(stand_ins.calls()[0].arguments,
              std::vector<std::string>{(root / "app.exe").string()});
  }
  test_support::ScopedEnv no_explorer("PATH", scratch.path().c_str());
  auto launched = fennet::orvik_fennet_launch(root.string(), platform::system_process_starter());
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error(), "No such file or directory");
}

}  // namespace
