// A sign-in directory that the user named is used as it is; a default one has to be this user's
// own and closed to other writers, and its refusal is logged with the reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "desktop-shell/shared-signin/src/net/device_lock.h"
#include "desktop-shell/shared-signin/src/net/signed_out_at.h"
#include "desktop-shell/shared-signin/src/net/signin_dir.h"
#include "tests/support/scratch_dir.h"

namespace signin {
namespace {

using namespace std::chrono_literals;
using test_support::ScopedEnv;
using test_support::ScratchDir;

constexpr uid_t kNobody = 65534;

struct FolderCase {
  const char* name;
  bool needs_root;
  // Makes the folder at path; the reason a default folder there is refused for.
  std::function<void(const std::filesystem::path& path)> make;
  const char* reason;
};

const FolderCase kFolders[] = {
    {"writable by everyone", false,
     [](const std::filesystem::path& path) {
       std::filesystem::create_directory(path);
       ::chmod(path.c_str(), 0777);
     },
     "writable by other users"},
    {"sticky and writable by everyone, as the system's temporary folder", false,
     [](const std::filesystem::path& path) {
       std::filesystem::create_directory(path);
       ::chmod(path.c_str(), 01777);
     },
     "writable by other users"},
    {"writable by a group of others", true,
     [](const std::filesystem::path& path) {
       std::filesystem::create_directory(path);
       ::chmod(path.c_str(), 0775);
       ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), kNobody), 0);
     },
     "writable by other users"},
    {"owned by another user", true,
     [](const std::filesystem::path& path) {
       std::filesystem::create_directory(path);
       ::chmod(path.c_str(), 0755);
       ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
     },
     "owned by another user"},
    {"a link of another user", true,
     [](const std::filesystem::path& path) {
       const std::filesystem::path target = path.string() + "-target";
       std::filesystem::create_directory(target);
       ::chmod(target.c_str(), 0700);
       std::filesystem::create_directory_symlink(target, path);
       ASSERT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0);
     },
     "a link of another user"},
};

TEST(NamedSigninDirTest, TheNamedFolderServesTheLockAndTheStampWhereADefaultOneIsRefused) {
  ScratchDir temp;
  int index = 0;
  for (const FolderCase& c : kFolders) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && ::geteuid() != 0) {
      continue;
    }
    const std::filesystem::path path = temp.path() / ("folder" + std::to_string(index++));
    c.make(path);

    testing::internal::CaptureStderr();
    auto refused = acquire_device_lock(SigninDir{path}, 0ms);
    const std::string refusal_log = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, LockError::Kind::Io);
    EXPECT_EQ(refusal_log,
              "[orvik-signin] sign-in folder refused: " + path.string() + ": " + c.reason + "\n");

    const ScopedEnv named("ORVIK_SIGNIN_DIR", path.c_str());
    const SigninDir dir = signin_dir();
    testing::internal::CaptureStderr();
    {
      auto lock = acquire_device_lock(dir, 0ms);
      ASSERT_TRUE(lock) << lock.error().text;
      EXPECT_TRUE(std::filesystem::exists(path / "device.lock"));
    }
    EXPECT_FALSE(std::filesystem::exists(path / "device.lock"));
    std::ofstream(path / "signed-out-at") << "4321";
    EXPECT_EQ(read_signed_out_at(dir), 4321);
    // The same folder as a default one is still refused, logged once above.
    EXPECT_EQ(read_signed_out_at(SigninDir{path}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

// The watcher reads the stamp every 1.5 s: a lasting refusal there is logged once, and again
// after the folder passed in between; every refused lock is logged.
TEST(NamedSigninDirTest, RefusalsOfThePolledStampAreLoggedOnceAndOfTheLockEveryTime) {
  ScratchDir temp;
  const SigninDir dir{temp.path() / "open"};
  std::filesystem::create_directory(dir.path);
  ::chmod(dir.path.c_str(), 0777);
  std::ofstream(dir.path / "signed-out-at") << "9";
  const std::string line =
      "[orvik-signin] sign-in folder refused: " + dir.path.string() + ": writable by other users\n";

  testing::internal::CaptureStderr();
  EXPECT_EQ(read_signed_out_at(dir), 0);
  EXPECT_EQ(read_signed_out_at(dir), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line);

  testing::internal::CaptureStderr();
  EXPECT_FALSE(acquire_device_lock(dir, 0ms));
  EXPECT_FALSE(acquire_device_lock(dir, 0ms));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line);

  testing::internal::CaptureStderr();
  ::chmod(dir.path.c_str(), 0700);
  EXPECT_EQ(read_signed_out_at(dir), 9);
  ::chmod(dir.path.c_str(), 0777);
  EXPECT_EQ(read_signed_out_at(dir), 0);
  EXPECT_EQ(read_signed_out_at(dir), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
}

// What is not a directory fails also when named, and quietly: nothing was refused.
TEST(NamedSigninDirTest, ANamedPlainFileIsNoDirectory) {
  ScratchDir temp;
  const std::filesystem::path file = temp.path() / "file";
  std::ofstream(file) << "1";
  const ScopedEnv named("ORVIK_SIGNIN_DIR", file.c_str());
  testing::internal::CaptureStderr();
  auto lock = acquire_device_lock(signin_dir(), 0ms);
  EXPECT_EQ(read_signed_out_at(signin_dir()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
}

}  // namespace
}  // namespace signin
