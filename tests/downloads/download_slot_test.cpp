#include "src/main/download_slot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "tests/downloads/download_fixture.h"
#include "tests/downloads/stand_in_log.h"

namespace {

using downloads_test::DownloadFixture;
using downloads_test::read_file;
using downloads_test::write_file;
using framework::Json;

Json begin(std::string filename, Json total = nullptr) {
  Json args{{"filename", std::move(filename)}};
  if (!total.is_null()) {
    args["total"] = std::move(total);
  }
  return args;
}

Json chunk(std::string data) {
  return Json{{"data", std::move(data)}};
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

using DownloadSlotTest = DownloadFixture;
using downloads_test::Swap;

TEST_F(DownloadSlotTest, BeginCreatesAPrivateFolderAndAnEmptyFileAndGivesItsPath) {
  const std::filesystem::path file = folder("orvik-update") / "Setupv21.EXE";
  EXPECT_EQ(ok("orvik_update_begin", begin("C:\\Downloads\\Setup v2 (1).EXE")), file.string());
  EXPECT_EQ(read_file(file), "");
  EXPECT_EQ(mode_of(folder("orvik-update")), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);

  EXPECT_EQ(ok("orvik_fennet_begin", begin("../../installer.msi", 10)),
            (folder("orvik-fennet") / "installer.msi").string());
  auto fennet = app.handle().state<shell::FennetDownload>()->lock();
  EXPECT_EQ(fennet->file, folder("orvik-fennet") / "installer.msi");
  EXPECT_EQ(fennet->total, 10u);
  EXPECT_EQ(fennet->received, 0u);
}

TEST_F(DownloadSlotTest, MissingParentFoldersOfTheTemporaryDirectoryAreCreated) {
  test_support::ScopedEnv nested("TMPDIR", (tmp.path() / "a" / "b").c_str());
  EXPECT_EQ(ok("orvik_fennet_begin", begin("x.deb")),
            (tmp.path() / "a" / "b" / "orvik-fennet" / "x.deb").string());
}

TEST_F(DownloadSlotTest, RefusedNamesCreateNothing) {
  const std::pair<std::string, std::string> cases[] = {
      {std::string(125, 'a') + ".exe", "bad installer name"},
      {"folder/", "bad installer name"},
      {"...", "bad installer name"},
      {"archive.zip", "unsupported installer kind"},
  };
  for (const auto& [name, error] : cases) {
    EXPECT_EQ(failure("orvik_update_begin", begin(name)), error);
    EXPECT_EQ(failure("orvik_fennet_begin", begin(name)), error);
  }
  EXPECT_FALSE(std::filesystem::exists(folder("orvik-update")));
  EXPECT_FALSE(std::filesystem::exists(folder("orvik-fennet")));
  EXPECT_FALSE(app.handle().state<shell::UpdateDownload>()->lock()->file);
}

TEST_F(DownloadSlotTest, TotalIsAnOptionalUnsignedInteger) {
  EXPECT_EQ(failure("orvik_update_begin", begin("a.exe", -1)),
            "invalid args `total` for command `orvik_update_begin`: invalid value: integer `-1`, "
            "expected u64");
  EXPECT_EQ(failure("orvik_update_begin", begin("a.exe", 1.5)),
            "invalid args `total` for command `orvik_update_begin`: invalid type: floating point "
            "`1.5`, expected u64");
  EXPECT_EQ(failure("orvik_fennet_begin", Json{{"total", 3}}),
            "invalid args `filename` for command `orvik_fennet_begin`: command "
            "orvik_fennet_begin missing required key filename");
  ok("orvik_update_begin", Json{{"filename", "a.exe"}, {"total", nullptr}});
  EXPECT_EQ(app.handle().state<shell::UpdateDownload>()->lock()->total, 0u);
}

TEST_F(DownloadSlotTest, ChunksAppendTheDecodedBytes) {
  const std::filesystem::path file = folder("orvik-fennet") / "a.exe";
  ok("orvik_fennet_begin", begin("a.exe"));
  std::uint64_t received = 0;
  for (const std::string data :
       {"SGVsbG8=", "SGVs bG8=", "SGVs\r\nbG8=", "SGVsbG8", "SGVsbG8=!!", "", "Q"}) {
    const std::uint64_t before = received;
    received = ok("orvik_fennet_chunk", chunk(data)).get<std::uint64_t>();
    EXPECT_EQ(received - before, data.empty() || data == "Q" ? 0u : 5u) << data;
  }
  EXPECT_EQ(ok("orvik_fennet_chunk", chunk("QQ")), 26u);
  EXPECT_EQ(read_file(file), "HelloHelloHelloHelloHelloA");

  EXPECT_EQ(failure("orvik_fennet_chunk", chunk("SGVsbG8-")), "bad base64");
  EXPECT_EQ(app.handle().state<shell::FennetDownload>()->lock()->received, 26u);
  EXPECT_EQ(read_file(file).size(), 26u);
  EXPECT_EQ(failure("orvik_fennet_chunk", Json{{"data", 5}}),
            "invalid args `data` for command `orvik_fennet_chunk`: invalid type: integer `5`, "
            "expected a string");
}

TEST_F(DownloadSlotTest, ChunkWithoutADownloadInProgress) {
  EXPECT_EQ(failure("orvik_fennet_chunk", chunk("QQ")), "no download in progress");
  EXPECT_EQ(failure("orvik_update_chunk", chunk("QQ")), "no download in progress");
  ok("orvik_fennet_begin", begin("a.exe"));
  ok("orvik_fennet_cancel");
  EXPECT_EQ(failure("orvik_fennet_chunk", chunk("QQ")), "no download in progress");
  // A bad text fails as such before the slot is looked at.
  EXPECT_EQ(failure("orvik_update_chunk", chunk("Q-")), "bad base64");
}

TEST_F(DownloadSlotTest, ASecondBeginRestartsTheCountAndKeepsTheFirstFile) {
  ok("orvik_update_begin", begin("first.exe", 100));
  ok("orvik_update_chunk", chunk("QUJD"));
  ok("orvik_update_begin", begin("second.exe"));
  EXPECT_EQ(ok("orvik_update_chunk", chunk("QQ")), 1u);
  EXPECT_EQ(read_file(folder("orvik-update") / "first.exe"), "ABC");
  EXPECT_EQ(read_file(folder("orvik-update") / "second.exe"), "A");
  EXPECT_EQ(app.handle().state<shell::UpdateDownload>()->lock()->total, 0u);

  ok("orvik_update_begin", begin("first.exe"));
  EXPECT_EQ(read_file(folder("orvik-update") / "first.exe"), "");
}

TEST_F(DownloadSlotTest, AFileDeletedBetweenChunksFailsTheChunkAndKeepsTheCount) {
  const std::filesystem::path file = folder("orvik-fennet") / "a.exe";
  ok("orvik_fennet_begin", begin("a.exe"));
  ok("orvik_fennet_chunk", chunk("QUJD"));
  std::filesystem::remove(file);
  EXPECT_EQ(failure("orvik_fennet_chunk", chunk("QQ")), "No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(file));
  auto slot = app.handle().state<shell::FennetDownload>();
  EXPECT_EQ(slot->lock()->file, file);
  EXPECT_EQ(slot->lock()->received, 3u);
  write_file(file, "ABC");
  EXPECT_EQ(ok("orvik_fennet_chunk", chunk("QQ")), 4u);
}

TEST_F(DownloadSlotTest, CancelDeletesTheAddOnFileAndNeverFails) {
  EXPECT_EQ(ok("orvik_fennet_cancel"), Json(nullptr));
  ok("orvik_update_begin", begin("update.exe", 7));
  ok("orvik_update_chunk", chunk("QQ"));
  ok("orvik_fennet_begin", begin("addon.exe", 9));
  ok("orvik_fennet_chunk", chunk("QQ"));
  EXPECT_EQ(ok("orvik_fennet_cancel", framework::Bytes{1}), Json(nullptr));
  EXPECT_EQ(ok("orvik_fennet_cancel"), Json(nullptr));
  EXPECT_FALSE(std::filesystem::exists(folder("orvik-fennet") / "addon.exe"));
  auto fennet = app.handle().state<shell::FennetDownload>()->lock();
  EXPECT_FALSE(fennet->file);
  EXPECT_EQ(fennet->total, 0u);
  EXPECT_EQ(fennet->received, 0u);
  auto update = app.handle().state<shell::UpdateDownload>()->lock();
  EXPECT_EQ(update->file, folder("orvik-update") / "update.exe");
  EXPECT_EQ(update->received, 1u);
  EXPECT_EQ(read_file(folder("orvik-update") / "update.exe"), "A");
}

TEST_F(DownloadSlotTest, UpdateChunksSendTheProgressEvent) {
  std::mutex mutex;
  std::vector<std::string> events;
  app.handle().listen("orvik://update-progress", [&](const Json& payload) {
    std::lock_guard lock(mutex);
    events.push_back(payload.dump());
  });
  ok("orvik_update_begin", begin("a.exe"));
  ok("orvik_update_chunk", chunk("QUJD"));
  ok("orvik_update_chunk", chunk(""));
  failure("orvik_update_chunk", chunk("!"));
  ok("orvik_update_begin", begin("a.exe", 4));
  ok("orvik_update_chunk", chunk("QUJD"));
  ok("orvik_update_chunk", chunk("QUJD"));
  // The add-on's chunks send none.
  ok("orvik_fennet_begin", begin("b.exe", 4));
  ok("orvik_fennet_chunk", chunk("QUJD"));
  std::lock_guard lock(mutex);
  EXPECT_EQ(events, (std::vector<std::string>{
                        R"({"received":3,"total":0,"percent":-1})",
                        R"({"received":3,"total":0,"percent":-1})",
                        R"({"received":3,"total":4,"percent":75})",
                        R"({"received":6,"total":4,"percent":100})",
                    }));
}

TEST(ProgressPercent, Table) {
  struct Case {
    std::uint64_t received;
    std::uint64_t total;
    std::int32_t percent;
  };
  const Case cases[] = {
      {0, 0, -1},        {5000, 0, -1},   {0, 1000, 0},         {333, 1000, 33},
      {335, 1000, 34},   {994, 1000, 99}, {995, 1000, 100},     {1000, 1000, 100},
      {1500, 1000, 100}, {1, 3, 33},      {UINT64_MAX, 1, 100}, {2097152, 10485760, 20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::progress_percent(c.received, c.total), c.percent)
        << c.received << " of " << c.total;
  }
}

// What another local user could have put at the folder's name before the shell made it.
class PlantedFolderTest : public DownloadFixture {
 protected:
  std::filesystem::path elsewhere = tmp.path() / "elsewhere";
  PlantedFolderTest() { std::filesystem::create_directory(elsewhere); }

  void expect_refused(const std::string& text) {
    EXPECT_EQ(failure("orvik_fennet_begin", begin("a.exe")), text);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_FALSE(app.handle().state<shell::FennetDownload>()->lock()->file);
  }
};

TEST_F(PlantedFolderTest, ASymbolicLinkIsRefused) {
  std::filesystem::create_directory_symlink(elsewhere, folder("orvik-fennet"));
  expect_refused("download folder " + folder("orvik-fennet").string() + " is a symbolic link");
  std::filesystem::remove(folder("orvik-fennet"));
  std::filesystem::create_symlink(tmp.path() / "missing", folder("orvik-fennet"));
  expect_refused("download folder " + folder("orvik-fennet").string() + " is a symbolic link");
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "missing"));
}

TEST_F(PlantedFolderTest, AFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give a folder away";
  }
  std::filesystem::create_directory(folder("orvik-fennet"));
  ::chmod(folder("orvik-fennet").c_str(), 0700);
  ASSERT_EQ(::chown(folder("orvik-fennet").c_str(), 65534, 65534), 0);
  EXPECT_EQ(failure("orvik_fennet_begin", begin("a.exe")),
            "download folder " + folder("orvik-fennet").string() + " is not owned by this user");
  EXPECT_TRUE(std::filesystem::is_empty(folder("orvik-fennet")));
}

TEST_F(PlantedFolderTest, AFolderOpenToOthersIsRefused) {
  for (mode_t mode : {0777u, 0755u, 0770u, 01777u, 0750u, 0710u, 0701u}) {
    SCOPED_TRACE(testing::Message() << "mode " << std::oct << mode);
    std::filesystem::create_directory(folder("orvik-update"));
    ::chmod(folder("orvik-update").c_str(), mode);
    EXPECT_EQ(failure("orvik_update_begin", begin("a.exe")),
              "download folder " + folder("orvik-update").string() + " is open to other users");
    EXPECT_TRUE(std::filesystem::is_empty(folder("orvik-update")));
    std::filesystem::remove_all(folder("orvik-update"));
  }
}

TEST_F(PlantedFolderTest, AFolderSwappedForALinkAfterTheBeginGetsNoChunk) {
  ok("orvik_fennet_begin", begin("a.exe"));
  std::filesystem::rename(folder("orvik-fennet"), tmp.path() / "moved");
  std::filesystem::create_directory_symlink(elsewhere, folder("orvik-fennet"));
  write_file(elsewhere / "a.exe", "");
  EXPECT_EQ(failure("orvik_fennet_chunk", chunk("QUJD")),
            "download folder " + folder("orvik-fennet").string() + " is a symbolic link");
  EXPECT_EQ(read_file(elsewhere / "a.exe"), "");
}

// After the begin, the download lives in the folder that the begin opened, wherever it is moved;
// what stands at the folder's name afterwards gets no chunk and loses nothing to a cancel.
TEST_F(DownloadSlotTest, AFolderSwappedAfterTheBeginKeepsWhatWasPlanted) {
  for (const Swap how : {Swap::link, Swap::folder}) {
    ok("orvik_fennet_begin", begin("x.exe"));
    ok("orvik_fennet_chunk", chunk("QUJD"));
    const std::filesystem::path moved = swap_folder("orvik-fennet", how, "x.exe", "planted");
    EXPECT_EQ(failure("orvik_fennet_chunk", chunk("QUJD")), swap_refusal("orvik-fennet", how));
    EXPECT_EQ(read_file(moved / "x.exe"), "ABC");
    EXPECT_EQ(ok("orvik_fennet_cancel"), Json(nullptr));
    EXPECT_EQ(read_file(planted("orvik-fennet", how, "x.exe")), "planted");
    EXPECT_TRUE(std::filesystem::is_empty(moved));
    std::filesystem::remove_all(folder("orvik-fennet"));
    std::filesystem::remove_all(folder("elsewhere"));
    std::filesystem::remove_all(moved);
  }
}

TEST_F(PlantedFolderTest, ALinkInPlaceOfTheFileIsNotFollowed) {
  ok("orvik_fennet_begin", begin("a.exe"));
  std::filesystem::remove(folder("orvik-fennet") / "a.exe");
  write_file(elsewhere / "target", "keep");
  std::filesystem::create_symlink(elsewhere / "target", folder("orvik-fennet") / "a.exe");
  EXPECT_FALSE(call("orvik_fennet_chunk", chunk("QUJD")));
  EXPECT_FALSE(call("orvik_fennet_begin", begin("a.exe")));
  EXPECT_EQ(read_file(elsewhere / "target"), "keep");
}

}  // namespace
