// Device lock cases that wait out the 20-second staleness with real processes.
#include "desktop-shell/shared-signin/src/net/device_lock.h"

#include "tests/signin_lock/lock_test_support.h"

namespace signin {
namespace {

using lock_test::Helper;
using lock_test::seconds_since;
using test_support::ScratchDir;
using namespace std::chrono_literals;

TEST(DeviceLockSlowTest, KilledHolderIsTakenOverAfterTwentySeconds) {
  const ScratchDir temp;
  const SigninDir dir{temp.path() / "signin"};
  Helper holder({"hold", dir.path.string()}, true);
  ASSERT_EQ(holder.read_line(), "held");
  holder.kill_now();
  holder.wait();
  const auto start = std::chrono::steady_clock::now();
  auto lock = acquire_device_lock(dir, 30s);
  const double waited = seconds_since(start);
  ASSERT_TRUE(lock) << lock.error().text;
  // Stale 20 s after the holder's last heartbeat, which came at most one interval before its end.
  const double heartbeat = std::chrono::duration<double>(kDeviceLockHeartbeat).count();
  EXPECT_GE(waited, 20 - heartbeat - 0.5);
  EXPECT_LE(waited, 21.5);
}

TEST(DeviceLockSlowTest, LiveHolderIsNeverTakenOverHoweverLongItHolds) {
  const ScratchDir temp;
  const SigninDir dir{temp.path() / "signin"};
  Helper holder({"hold", dir.path.string()}, true);
  ASSERT_EQ(holder.read_line(), "held");
  auto lock = acquire_device_lock(dir, 25s);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Busy);
}

}  // namespace
}  // namespace signin
