/*
 * Checks how the device lock is taken, kept, waited for, taken over and released, working on real
 * files below a scratch directory. Tests plant a lock file or move its last write time to make a
 * hold look fresh, abandoned or dated ahead, then call acquire_device_lock and look at the result,
 * the time spent and the file left on disk. Directory tests vary owner, mode, group and links to
 * tell usable directories from refused ones. What needs another process, such as a private group
 * file, a tight memory limit or contention, runs in Helper, which reports back by exit code and
 * printed lines.
 */
#include "desktop-shell/shared-signin/src/net/device_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "desktop-shell/shared-signin/src/net/signed_out_at.h"
#include "tests/signin_lock/lock_test_support.h"

namespace signin {
namespace {

using lock_test::Helper;
using lock_test::seconds_since;
using test_support::ScratchDir;
using namespace std::chrono_literals;

// Each test gets a scratch directory of its own. The "signin" directory below it does not exist
// until a test or the lock makes it, so a test can choose its owner and mode first.
class DeviceLockTest : public ::testing::Test {
 protected:
  SigninDir dir() const { return SigninDir{temp_.path() / "signin"}; }
  std::filesystem::path lock_path() const { return dir().path / "device.lock"; }

  // A lock file of another holder, last written seconds_ago (negative: in the future).
  void plant_lock_file(double seconds_ago) {
    std::filesystem::create_directories(dir().path);
    // create_directories follows the umask, so the mode is set outright. A group write bit left by
    // umask 002 could get the directory refused before the lock file's age counts.
    std::filesystem::permissions(dir().path, std::filesystem::perms::owner_all);
    std::ofstream(lock_path()) << "1";
    // Has to follow the write above, which sets the modification time to now.
    set_last_write(seconds_ago);
  }
  void set_last_write(double seconds_ago) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // 20.5 becomes 20,500,000,000 ns. A negative value makes the subtraction below add, so -3600
    // lands one hour ahead.
    const auto shift = static_cast<long long>(seconds_ago * 1e9);
    // One total in nanoseconds lets the subtraction borrow across the second. With now at 100 s
    // and 200,000,000 ns, a shift of 0.5 s gives 99,700,000,000, which splits into 99 s and
    // 700,000,000 ns.
    long long nanos = static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec - shift;
    const timespec when{.tv_sec = nanos / 1'000'000'000, .tv_nsec = nanos % 1'000'000'000};
    // utimensat takes the access time first and the modification time second; both get the same
    // value.
    const timespec times[2] = {when, when};
    // A failed assertion here returns from this helper, not from the test that called it.
    ASSERT_EQ(::utimensat(AT_FDCWD, lock_path().c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  struct stat lock_status() const {
    struct stat status {};
    // ASSERT_EQ cannot be used in a function that returns a value. After a failure the caller gets
    // an all-zero status and goes on.
    EXPECT_EQ(::lstat(lock_path().c_str(), &status), 0);
    return status;
  }

  ScratchDir temp_;
};

TEST_F(DeviceLockTest, AcquireCreatesAPrivateDirectoryAndAFileWithThePid) {
  // With an empty umask the modes checked below are the ones the lock asked for. Under umask 077 a
  // request for 0777 would also come out as 0700 and pass unnoticed.
  const mode_t old_mask = ::umask(0);
  // Neither "a" nor "b" exists yet, so missing parents have to be made too.
  auto lock = acquire_device_lock(SigninDir{temp_.path() / "a" / "b"}, 0ms);
  ::umask(old_mask);
  // The old mask is back by now, so leaving the test here cannot carry the empty mask into later
  // tests.
  ASSERT_TRUE(lock) << lock.error().text;
  EXPECT_TRUE(lock->held());
  EXPECT_EQ(lock->path(), temp_.path() / "a" / "b" / "device.lock");
  struct stat status {};
  ASSERT_EQ(::stat((temp_.path() / "a" / "b").c_str(), &status), 0);
  // 07777 keeps the set-id and sticky bits in the comparison, so an extra one would fail as well.
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  ASSERT_EQ(::lstat(lock->path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  std::stringstream content;
  content << std::ifstream(lock->path()).rdbuf();
  EXPECT_EQ(content.str(), std::to_string(::getpid()));
}

TEST_F(DeviceLockTest, ReleaseDeletesTheFileOnceAndTheScopeReleases) {
  {
    auto lock = acquire_device_lock(dir(), 0ms);
    ASSERT_TRUE(lock);
    release_device_lock(*lock);
    EXPECT_FALSE(lock->held());
    EXPECT_FALSE(std::filesystem::exists(lock_path()));
    release_device_lock(*lock);  // does nothing
    // This hold is not released by hand. Its file has to be gone after the closing brace, which
    // shows that the destructor releases.
    auto again = acquire_device_lock(dir(), 0ms);
    ASSERT_TRUE(again);
    EXPECT_TRUE(std::filesystem::exists(lock_path()));
  }
  EXPECT_FALSE(std::filesystem::exists(lock_path()));
}

// The first hold also shuts out a second attempt from the same process and thread; it is not
// re-entrant.
TEST_F(DeviceLockTest, SecondAcquisitionInOneProcessWaitsAndIsBusy) {
  auto first = acquire_device_lock(dir(), 0ms);
  ASSERT_TRUE(first);
  const auto start = std::chrono::steady_clock::now();
  auto second = acquire_device_lock(dir(), 300ms);
  const double waited = seconds_since(start);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, LockError::Kind::Busy);
  // The wait must use up the whole 300 ms; the upper bound leaves 700 ms for a slow machine.
  EXPECT_GE(waited, 0.3);
  EXPECT_LT(waited, 1.0);
  release_device_lock(*first);
  // The temporary result releases the lock again at the end of this statement.
  EXPECT_TRUE(acquire_device_lock(dir(), 0ms));
}

TEST_F(DeviceLockTest, ZeroTimeOutIsBusyAtOnceOnAFreshLock) {
  plant_lock_file(1);
  const auto start = std::chrono::steady_clock::now();
  auto lock = acquire_device_lock(dir(), 0ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Busy);
  EXPECT_LT(seconds_since(start), 0.035);  // no sleep
}

TEST_F(DeviceLockTest, StaleFileIsDeletedAtOnce) {
  // Half a second past the twenty-second limit. With a zero timeout the takeover has to succeed
  // without any waiting.
  plant_lock_file(20.5);
  const auto start = std::chrono::steady_clock::now();
  auto lock = acquire_device_lock(dir(), 0ms);
  ASSERT_TRUE(lock) << lock.error().text;
  EXPECT_LT(seconds_since(start), 0.035);
  std::stringstream content;
  content << std::ifstream(lock_path()).rdbuf();
  // The planted file held "1"; finding this process's id shows that the content is the new
  // holder's.
  EXPECT_EQ(content.str(), std::to_string(::getpid()));
}

TEST_F(DeviceLockTest, FileFromTheFutureIsNeverStale) {
  // The last write lies one hour ahead, so its age is negative. Such a file counts as held, and
  // the attempt runs into its timeout.
  plant_lock_file(-3600);
  auto lock = acquire_device_lock(dir(), 200ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Busy);
  EXPECT_TRUE(std::filesystem::exists(lock_path()));
}

TEST_F(DeviceLockTest, StaleEntryThatCannotBeDeletedIsWaitedForNotSpunOn) {
  // A directory stands where the lock file belongs. It looks stale by its time, yet removing it as
  // a lock file fails, so the attempt must end as Busy within its timeout instead of retrying
  // forever.
  std::filesystem::create_directories(lock_path());
  std::filesystem::permissions(dir().path, std::filesystem::perms::owner_all);
  set_last_write(60);
  const auto start = std::chrono::steady_clock::now();
  auto lock = acquire_device_lock(dir(), 200ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Busy);
  EXPECT_LT(seconds_since(start), 1.0);
}

TEST(LockIsStaleTest, StrictlyMoreThanTwentySeconds) {
  struct Case {
    timespec last_write;
    timespec now;
    bool stale;
  };
  // The limit is exclusive and exact to the nanosecond. From {100, 0} to {120, 0} is exactly 20 s
  // and not stale, while {120, 100} is 100 ns more and stale. From {100, 999'999'999} to {121, 0}
  // is 20 s and 1 ns, which needs a borrow from the seconds. A last write after now is not stale,
  // however far ahead.
  const Case cases[] = {
      {{100, 0}, {120, 0}, false},
      {{100, 0}, {120, 100}, true},
      {{100, 500}, {120, 500}, false},
      {{100, 999'999'999}, {121, 0}, true},
      {{100, 999'999'999}, {120, 999'999'999}, false},
      {{100, 0}, {119, 999'999'999}, false},
      {{100, 0}, {50, 0}, false},
      {{100, 0}, {100, 0}, false},
      {{0, 0}, {1'700'000'000, 0}, true},
      {{1'700'000'000, 0}, {0, 0}, false},
  };
  for (const Case& c : cases) {
    // The number after the dot is the plain nanosecond count: 100.500 means 100 s and 500 ns.
    EXPECT_EQ(lock_is_stale(c.last_write, c.now), c.stale)
        << c.last_write.tv_sec << "." << c.last_write.tv_nsec << " at " << c.now.tv_sec << "."
        << c.now.tv_nsec;
  }
}

TEST_F(DeviceLockTest, HolderKeepsItsFileFresh) {
  auto lock = acquire_device_lock(dir(), 0ms);
  ASSERT_TRUE(lock);
  // Backdates the file under its living holder, so that only a new heartbeat can make it fresh
  // again.
  set_last_write(60);
  // Compares whole seconds. The backdated file is about 60 s old and fails the bound of 10; one
  // just touched gives 0 or 1.
  const auto fresh = [&] {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - lock_status().st_mtim.tv_sec < 10;
  };
  ASSERT_FALSE(fresh());
  const auto start = std::chrono::steady_clock::now();
  while (!fresh() && seconds_since(start) < 5) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(fresh());
  // The refresh may take one full heartbeat period; the 2 s on top cover scheduling and the 50 ms
  // polling.
  EXPECT_LE(seconds_since(start), std::chrono::duration<double>(kDeviceLockHeartbeat).count() + 2);
  EXPECT_FALSE(acquire_device_lock(dir(), 0ms));  // fresh again: not taken over
}

TEST_F(DeviceLockTest, ReleaseNeverDeletesALaterHoldersFile) {
  auto first = acquire_device_lock(dir(), 0ms);
  ASSERT_TRUE(first);
  // The first hold looks abandoned (its holder stalled): a waiter takes the lock over.
  set_last_write(30);
  auto second = acquire_device_lock(dir(), 1s);
  ASSERT_TRUE(second) << second.error().text;
  // Both holds use the same path, so the inode number is what identifies the second holder's file.
  const ino_t second_inode = lock_status().st_ino;
  // The first hold still believes it has the lock, but the file at the path is no longer its own
  // and has to stay.
  release_device_lock(*first);
  ASSERT_TRUE(std::filesystem::exists(lock_path()));
  EXPECT_EQ(lock_status().st_ino, second_inode);
  EXPECT_FALSE(acquire_device_lock(dir(), 0ms));
  release_device_lock(*second);
  EXPECT_FALSE(std::filesystem::exists(lock_path()));
}

struct UnsafeDirCase {
  const char* name;
  void (*make)(const std::filesystem::path& path);
};

TEST_F(DeviceLockTest, UnsafeDirectoryIsAnIoFailure) {
  const UnsafeDirCase cases[] = {
      {"symbolic link to a directory others can write to",
       [](const std::filesystem::path& path) {
         // The link belongs to this user and is acceptable in itself; the mode of its target is
         // what gets the directory refused.
         std::filesystem::create_directory(path.string() + "-target");
         ::chmod((path.string() + "-target").c_str(), 0777);
         std::filesystem::create_directory_symlink(path.string() + "-target", path);
       }},
      {"writable by a group of others",
       [](const std::filesystem::path& path) {
         std::filesystem::create_directory(path);
         ::chmod(path.c_str(), 0770);
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), 65534), 0);
         }
       }},
      {"writable by others",
       [](const std::filesystem::path& path) {
         // In 0703 the group has no rights and others have write and search, so the check of the
         // bits for others is tested alone.
         std::filesystem::create_directory(path);
         ::chmod(path.c_str(), 0703);
       }},
      {"writable by everyone",
       [](const std::filesystem::path& path) {
         std::filesystem::create_directory(path);
         ::chmod(path.c_str(), 0777);
       }},
      {"plain file", [](const std::filesystem::path& path) { std::ofstream(path) << "x"; }},
  };
  int index = 0;
  for (const UnsafeDirCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = temp_.path() / ("case" + std::to_string(index++));
    c.make(path);
    // A trailing "/" makes the system resolve a link before looking at it. Both spellings must be
    // refused, or the slash would be a way around the check.
    for (const std::string& named : {path.string(), path.string() + "/"}) {
      auto lock = acquire_device_lock(SigninDir{named}, 0ms);
      ASSERT_FALSE(lock) << named;
      EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
      // For the plain file the lookup below it fails with "not a directory", which exists()
      // reports as false without throwing.
      EXPECT_FALSE(std::filesystem::exists(path / "device.lock"));
    }
  }
}

// A directory that another program of this user made with the usual modes, or reached through
// this user's own link (with or without a trailing "/"), serves the lock and the stamp.
TEST_F(DeviceLockTest, DirectoriesReadableByOthersAndOwnLinksAreUsed) {
  struct Case {
    const char* name;
    std::string shell_command;  // run by another process; makes "$0"
    bool through_link;
  };
  // mkdir starts from 0777, so umask 022 leaves 0755 and umask 002 leaves 0775. The 0775 case
  // needs a primary group that is this user's alone, as the next test spells out.
  const Case cases[] = {
      {"0755 under umask 022", "umask 022 && mkdir \"$0\"", false},
      {"0775 under umask 002", "umask 002 && mkdir \"$0\"", false},
      {"0755 through a link", "umask 022 && mkdir \"$0\"", true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path made = temp_.path() / ("made" + std::to_string(index++));
    // sh takes the argument after the script as "$0", so the path needs no pasting into the
    // script. The umask changes in the child process only. Both parts stand in single quotes and
    // must not contain one.
    const std::string command = "sh -c '" + c.shell_command + "' '" + made.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::filesystem::path named = made;
    if (c.through_link) {
      named = made.string() + "-link";
      std::filesystem::create_directory_symlink(made, named);
    }
    for (const std::string& value : {named.string(), named.string() + "/"}) {
      auto lock = acquire_device_lock(SigninDir{value}, 0ms);
      ASSERT_TRUE(lock) << value << ": " << lock.error().text;
      // Looks in the real directory, so a lock taken through the link must show up in its target.
      EXPECT_TRUE(std::filesystem::exists(made / "device.lock"));
      release_device_lock(*lock);
      EXPECT_FALSE(std::filesystem::exists(made / "device.lock"));
    }
    std::ofstream(made / "signed-out-at") << "1234";
    EXPECT_EQ(read_signed_out_at(SigninDir{named}), 1234);
    EXPECT_EQ(read_signed_out_at(SigninDir{named.string() + "/"}), 1234);
  }
}

// A group write bit opens the directory to nobody else only while its group is the user's own:
// the primary group, named as the user, with no other member. The group file is the test's own,
// bound over /etc/group in the helper's mount namespace.
TEST_F(DeviceLockTest, AGroupWritableDirectoryIsUsedOnlyWhileTheGroupIsTheUsersAlone) {
  // The entry lives in static storage that a later user lookup in this process may overwrite.
  // user->pw_gid is still read in the loop below, so no such lookup may come in between.
  const passwd* user = ::getpwuid(::geteuid());
  if (user == nullptr) {
    GTEST_SKIP() << "this user has no entry in the user database";
  }
  const std::string name = user->pw_name;
  const std::string gid = std::to_string(user->pw_gid);
  std::string others;  // /etc/group without the lines of the user's primary group
  {
    std::ifstream system_groups("/etc/group");
    for (std::string line; std::getline(system_groups, line);) {
      std::istringstream fields(line);
      std::string field;
      std::string line_gid;
      // Stops after the third field, which is the group id: "staff:x:50:ann" leaves "50" in
      // line_gid.
      for (int index = 0; index < 3 && std::getline(fields, field, ':'); ++index) {
        line_gid = field;
      }
      if (line_gid != gid) {
        others += line + "\n";
      }
    }
  }
  struct Case {
    std::string group_line;
    bool used;
  };
  // An empty member list and a list of just the user both leave the group private. A second
  // member, or a group name other than the user's, opens it to others.
  const Case cases[] = {
      {name + ":x:" + gid + ":", true},
      {name + ":x:" + gid + ":" + name, true},
      {name + ":x:" + gid + ":orvik-other", false},
      {name + ":x:" + gid + ":" + name + ",orvik-other", false},
      {"orvik-staff:x:" + gid + ":", false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group_line);
    const std::filesystem::path made = temp_.path() / ("group" + std::to_string(index));
    // index grows here, after the directory name has used it, so group0 and group0.txt belong to
    // the same case.
    const std::filesystem::path group_file =
        temp_.path() / ("group" + std::to_string(index++) + ".txt");
    std::ofstream(group_file) << others << c.group_line << "\n";
    std::filesystem::create_directory(made);
    // An owner of -1 leaves the owner as it is and changes the group alone.
    ASSERT_EQ(::chown(made.c_str(), static_cast<uid_t>(-1), user->pw_gid), 0);
    ASSERT_EQ(::chmod(made.c_str(), 0775), 0);

    Helper helper({"group-file", group_file.string(), made.string()}, true);
    // Read before the exit code is known, since the line is either the outcome or the reason for a
    // skip.
    const std::string outcome = helper.read_line();
    const int code = helper.wait();
    if (code == 77) {
      GTEST_SKIP() << outcome;
    }
    ASSERT_EQ(code, 0) << outcome;
    EXPECT_EQ(outcome, c.used ? "held" : made.string() + ": writable by other users");
    // Holds for the used cases too: the helper's lock goes out of scope, and so releases, before
    // the process ends.
    EXPECT_FALSE(std::filesystem::exists(made / "device.lock"));
  }
}

TEST_F(DeviceLockTest, ALinkOfAnotherUserIsRefused) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give a link away";
  }
  // The target is private and root's own, so the owner of the link is the one thing left to
  // refuse.
  std::filesystem::create_directory(dir().path.string() + "-target");
  ::chmod((dir().path.string() + "-target").c_str(), 0700);
  std::filesystem::create_directory_symlink(dir().path.string() + "-target", dir().path);
  ASSERT_EQ(::lchown(dir().path.c_str(), 65534, 65534), 0);
  for (const std::string& value : {dir().path.string(), dir().path.string() + "/"}) {
    auto lock = acquire_device_lock(SigninDir{value}, 0ms);
    ASSERT_FALSE(lock) << value;
    EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
  }
}

TEST_F(DeviceLockTest, DirectoryOfAnotherUserIsAnIoFailure) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give a directory away";
  }
  // Mode 0700 rules out the mode as the reason; the foreign owner alone must cause the failure.
  std::filesystem::create_directory(dir().path);
  ::chmod(dir().path.c_str(), 0700);
  ASSERT_EQ(::chown(dir().path.c_str(), 65534, 65534), 0);
  auto lock = acquire_device_lock(dir(), 0ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
}

// A lock whose heartbeat cannot start is not taken and leaves no file behind; the program goes on.
TEST_F(DeviceLockTest, AHeartbeatThatCannotStartIsAnIoFailureWithoutAFile) {
  Helper helper({"no-threads", dir().path.string()}, true);
  // In a sanitizer build the helper exits without printing. Both reads then meet the end of the
  // pipe and return empty strings, so they do not block.
  const std::string outcome = helper.read_line();
  const std::string file = helper.read_line();
  const int code = helper.wait();
  if (code == 77) {
    GTEST_SKIP() << "no address-space limit in a sanitizer build";
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(outcome, "io");
  EXPECT_EQ(file, "gone");
}

TEST_F(DeviceLockTest, ProcessesNeverOverlap) {
  constexpr int kProcesses = 8;
  constexpr int kRounds = 40;
  const std::string counter = (temp_.path() / "counter").string();
  // Helper can be neither copied nor moved, so the vector holds pointers.
  std::vector<std::unique_ptr<Helper>> helpers;
  for (int i = 0; i < kProcesses; ++i) {
    // All helpers are started before the first is waited for, so that they compete for the lock.
    helpers.push_back(std::make_unique<Helper>(std::vector<std::string>{
        "contend", dir().path.string(), std::to_string(kRounds), counter}));
  }
  for (auto& helper : helpers) {
    EXPECT_EQ(helper->wait(), 0);  // 3: two were inside at once
  }
  long total = 0;
  std::ifstream(counter) >> total;
  // Each round reads the counter, sleeps and writes it back plus one. Two rounds at once could
  // lose an addition and end below 8 * 40 = 320.
  EXPECT_EQ(total, kProcesses * kRounds);
  EXPECT_FALSE(std::filesystem::exists(lock_path()));
}

TEST_F(DeviceLockTest, ThreadsNeverOverlap) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 15;
  std::atomic<int> inside = 0;
  std::atomic<int> overlaps = 0;
  std::atomic<int> failures = 0;
  // Not atomic: the device lock is what keeps two increments apart, and a lost one leaves less
  // than 6 * 15 = 90.
  int count = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        auto lock = acquire_device_lock(dir(), 60s);
        if (!lock) {
          // Counted rather than asserted, because ASSERT would merely leave this thread's lambda.
          ++failures;
          continue;
        }
        // fetch_add returns the value before the addition, so anything but 0 means another thread
        // is inside.
        if (inside.fetch_add(1) != 0) {
          ++overlaps;
        }
        ++count;
        std::this_thread::sleep_for(1ms);
        // Has to come before the lock is released at the end of the round, or the next holder
        // would find 1 and count a false overlap.
        inside.fetch_sub(1);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(count, kThreads * kRounds);
  EXPECT_FALSE(std::filesystem::exists(lock_path()));
}

}  // namespace
}  // namespace signin
