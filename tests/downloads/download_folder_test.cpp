#include "src/main/download_folder.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/downloads/stand_in_log.h"
#include "tests/support/scratch_dir.h"

namespace {

using downloads_test::read_file;
using downloads_test::write_file;

class DownloadFolderTest : public ::testing::Test {
 protected:
  DownloadFolderTest() {
    auto opened = shell::DownloadFolder::open(path);
    EXPECT_TRUE(opened) << opened.error();
    if (opened) {
      folder = std::move(*opened);
    }
  }

  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      found.push_back(entry.path().filename().string());
    }
    std::ranges::sort(found);
    return found;
  }

  test_support::ScratchDir tmp;
  std::filesystem::path path = tmp.path() / "downloads";
  std::shared_ptr<const shell::DownloadFolder> folder;
};

TEST_F(DownloadFolderTest, AnAsideDownloadLeavesItsNameFreeAndGoesAwayWhole) {
  write_file(path / "x.exe", "ABC");
  auto aside = shell::AsideDownload::move(folder, "x.exe");
  ASSERT_TRUE(aside) << aside.error();
  EXPECT_EQ(aside->path().filename(), "x.exe");
  EXPECT_EQ(aside->path().parent_path().parent_path(), path);
  EXPECT_EQ(read_file(aside->path()), "ABC");
  EXPECT_TRUE(aside->check_in_place());
  // A new download takes the name meanwhile.
  write_file(path / "x.exe", "new");
  aside->put_back();
  EXPECT_EQ(read_file(path / "x.exe"), "new");
  EXPECT_EQ(read_file(aside->path()), "ABC");
  aside->remove();
  EXPECT_EQ(names(), std::vector<std::string>{"x.exe"});
  EXPECT_EQ(read_file(path / "x.exe"), "new");

  auto again = shell::AsideDownload::move(folder, "x.exe");
  ASSERT_TRUE(again) << again.error();
  EXPECT_NE(again->path(), aside->path());
  again->put_back();
  EXPECT_EQ(names(), std::vector<std::string>{"x.exe"});
  EXPECT_EQ(read_file(path / "x.exe"), "new");

  EXPECT_EQ(shell::AsideDownload::move(folder, "missing.exe").error(), "No such file or directory");
  EXPECT_EQ(names(), std::vector<std::string>{"x.exe"});
}

TEST_F(DownloadFolderTest, AnAsideFolderSwappedForALinkIsRefused) {
  write_file(path / "x.exe", "ABC");
  auto aside = shell::AsideDownload::move(folder, "x.exe");
  ASSERT_TRUE(aside) << aside.error();
  const std::filesystem::path aside_folder = aside->path().parent_path();
  std::filesystem::rename(aside_folder, tmp.path() / "moved");
  std::filesystem::create_directory(tmp.path() / "elsewhere");
  write_file(tmp.path() / "elsewhere" / "x.exe", "XYZ");
  std::filesystem::create_directory_symlink(tmp.path() / "elsewhere", aside_folder);
  auto in_place = aside->check_in_place();
  ASSERT_FALSE(in_place);
  EXPECT_EQ(in_place.error(), "download folder " + aside_folder.string() + " is a symbolic link");
  aside->remove();
  EXPECT_EQ(read_file(tmp.path() / "elsewhere" / "x.exe"), "XYZ");
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path() / "moved"));
}

// Names reach only entries of the folder itself.
TEST(OpenFolder, NamesThatLeaveTheFolderAreRefused) {
  test_support::ScratchDir tmp;
  std::filesystem::create_directory(tmp.path() / "sub");
  write_file(tmp.path() / "outside", "keep");
  auto folder = platform::OpenFolder::open(tmp.path() / "sub");
  ASSERT_TRUE(folder);
  const std::string names[] = {"", ".", "..", "../outside", "a/b", std::string("a\0b", 3)};
  for (const std::string& name : names) {
    EXPECT_EQ(folder->status_of(name).error(), EINVAL) << name;
    EXPECT_EQ(folder->create_empty(name, 0600).error(), EINVAL) << name;
    EXPECT_EQ(folder->remove(name).error(), EINVAL) << name;
  }
  EXPECT_EQ(read_file(tmp.path() / "outside"), "keep");
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path() / "sub"));
}

}  // namespace
