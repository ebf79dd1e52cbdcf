// sign_out_everywhere against the stand-in sign-in service (run inside tests/env/testenv with
// tests/signin_net/run_with_service.sh), with the credential store in memory.
#include "desktop-shell/shared-signin/src/net/sign_out_everywhere.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "build_settings.h"
#include "desktop-shell/shared-signin/src/net/device_lock.h"
#include "desktop-shell/shared-signin/src/net/now_ms.h"
#include "desktop-shell/shared-signin/src/net/signed_out_at.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/scratch_dir.h"

namespace signin {
namespace {

using namespace std::chrono_literals;

const std::string kToken = "refresh.token-0123456789";
// Request line that marks one logout in the recorded traffic.
const std::string kLogoutLine = "POST /api/auth/logout HTTP/1.1";

// Runs sign_out_everywhere with a credential store in memory and a scratch directory for lock and
// stamp. The service takes its answers from scenario.json and records what it receives, which the
// tests read back to see what was sent.
class SignOutEverywhereTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* service_dir = std::getenv("TESTENV_DIR");
    // A fatal failure in SetUp keeps the test body from running, so wire_ is set whenever a test
    // uses it.
    ASSERT_NE(service_dir, nullptr) << "run inside tests/env/testenv";
    wire_ = std::filesystem::path(service_dir) / "wire-https.raw";
    // The recording outlives a single test; without this the logouts of earlier tests would be
    // counted too.
    std::filesystem::remove(wire_);
    std::ofstream(std::filesystem::path(service_dir) / "scenario.json")
        << R"({"/api/auth/logout":{"status":200,"body":"{}"}})";
  }

  SigninContext context(std::chrono::milliseconds lock_timeout = 3s) {
    return SigninContext{.vault_ids = vault_ids(),
                         .dir = dir(),
                         .lock_timeout = lock_timeout,
                         .client = http_client()};
  }
  SigninDir dir() const { return SigninDir{temp_.path() / "signin"}; }
  std::string target() const { return "shared." + std::string(build_settings::kSigninService); }
  test_support::MemoryCredentialStore& store() { return scoped_.store(); }

  void store_record() {
    ASSERT_TRUE(
        vault_store(vault_ids(), shared_record_to_json(*SharedRecord::create("user-1", kToken))));
  }
  void write_stamp(const std::string& text) {
    // Set outright because the umask may leave the directory writable by a group, which can get it
    // refused.
    std::filesystem::create_directories(dir().path);
    ::chmod(dir().path.c_str(), 0700);
    std::ofstream(dir().path / "signed-out-at") << text;
  }
  // A missing stamp gives nullopt, an empty one an empty string.
  std::optional<std::string> stamp_text() const {
    std::ifstream file(dir().path / "signed-out-at");
    if (!file) {
      return std::nullopt;
    }
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // Everything the service received.
  std::string wire() const {
    std::stringstream text;
    // Without a recording nothing is inserted and the result is empty, so logouts_sent gives 0.
    text << std::ifstream(wire_, std::ios::binary).rdbuf();
    return text.str();
  }
  std::size_t logouts_sent() const {
    const std::string received = wire();
    std::size_t count = 0;
    // Goes on one character after each hit, so several requests in the same recording are all
    // counted.
    for (auto at = received.find(kLogoutLine); at != std::string::npos;
         at = received.find(kLogoutLine, at + 1)) {
      ++count;
    }
    return count;
  }

 private:
  test_support::ScopedMemoryStore scoped_;
  test_support::ScratchDir temp_;
  std::filesystem::path wire_;
};

TEST_F(SignOutEverywhereTest, ValidRecordIsLoggedOutDeletedAndStamped) {
  store_record();
  // The stamp must lie between this time and the one read after the call, which ties it to this
  // sign-out.
  const std::int64_t before = now_ms();
  auto ctx = context();
  const auto result = sign_out_everywhere(ctx);
  ASSERT_TRUE(result);
  EXPECT_TRUE(*result);
  EXPECT_EQ(logouts_sent(), 1u);
  // Compared as raw text, so the order of the keys and the absence of spaces count as well.
  EXPECT_NE(wire().find(R"({"everywhere":true,"refreshToken":")" + kToken + R"("})"),
            std::string::npos);
  EXPECT_FALSE(store().text_of(target()));
  const std::int64_t stamp = read_signed_out_at(dir());
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, now_ms());
  EXPECT_EQ(stamp_text(), std::to_string(stamp));  // no line break
  EXPECT_FALSE(std::filesystem::exists(dir().path / "device.lock"));
}

TEST_F(SignOutEverywhereTest, NoCredentialSendsNothingAndStillStamps) {
  auto ctx = context();
  const auto result = sign_out_everywhere(ctx);
  ASSERT_TRUE(result);
  // A successful result of false says that there was no valid record to log out. It is not an
  // error, and the stamp is written all the same.
  EXPECT_FALSE(*result);
  EXPECT_EQ(logouts_sent(), 0u);
  EXPECT_GT(read_signed_out_at(dir()), 0);
}

TEST_F(SignOutEverywhereTest, InvalidRecordIsDeletedWithoutALogout) {
  // The text carries a token, yet none of it is sent: a record that does not pass as valid is just
  // deleted.
  store().put_text(target(), R"({"v":2,"user_id":"u","refresh_token":"refresh.token-0123456789"})");
  auto ctx = context();
  const auto result = sign_out_everywhere(ctx);
  ASSERT_TRUE(result);
  EXPECT_FALSE(*result);
  EXPECT_EQ(logouts_sent(), 0u);
  EXPECT_FALSE(store().text_of(target()));
  EXPECT_GT(read_signed_out_at(dir()), 0);
}

TEST_F(SignOutEverywhereTest, HeldLockIsBusyAndChangesNothing) {
  store_record();
  write_stamp("5");
  auto held = acquire_device_lock(dir(), 0ms);
  ASSERT_TRUE(held);
  // With a zero timeout the call gives up at once instead of waiting the default 3 s for a lock
  // this test keeps.
  auto ctx = context(0ms);
  const auto result = sign_out_everywhere(ctx);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), SigninError::busy());
  EXPECT_EQ(logouts_sent(), 0u);
  // Record and stamp are untouched because the lock comes before any other step.
  EXPECT_TRUE(store().text_of(target()));
  EXPECT_EQ(stamp_text(), "5");
}

TEST_F(SignOutEverywhereTest, UnsafeDirectoryIsBusy) {
  store_record();
  std::filesystem::create_directories(dir().path);
  ::chmod(dir().path.c_str(), 0777);
  auto ctx = context();
  const auto result = sign_out_everywhere(ctx);
  ASSERT_FALSE(result);
  // acquire_device_lock reports such a directory as Io, but the caller of sign_out_everywhere sees
  // the same busy error as for a held lock.
  EXPECT_EQ(result.error(), SigninError::busy());
  EXPECT_TRUE(store().text_of(target()));
}

TEST_F(SignOutEverywhereTest, FailedLoadIsNoVaultAndChangesNothing) {
  store_record();
  write_stamp("5");
  store().fail_with("store down");
  auto ctx = context();
  const auto result = sign_out_everywhere(ctx);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), SigninError::no_vault());
  // The load comes before the logout and the stamp, so its failure leaves both undone; the lock is
  // still released.
  EXPECT_EQ(logouts_sent(), 0u);
  EXPECT_EQ(stamp_text(), "5");
  EXPECT_FALSE(std::filesystem::exists(dir().path / "device.lock"));
}

TEST_F(SignOutEverywhereTest, FailedDeleteIsNoVaultAfterTheLogoutAndKeepsTheStamp) {
  store_record();
  write_stamp("5");
  // Loading still works and changes fail, so the call gets as far as the delete.
  store().fail_changes_with("read only");
  auto ctx = context();
  const auto result = sign_out_everywhere(ctx);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), SigninError::no_vault());
  // Shows the order of the steps: the logout has been sent, the delete failed, and the stamp,
  // which comes last, still has its old value.
  EXPECT_EQ(logouts_sent(), 1u);
  EXPECT_TRUE(store().text_of(target()));
  EXPECT_EQ(stamp_text(), "5");
  EXPECT_FALSE(std::filesystem::exists(dir().path / "device.lock"));
}

TEST_F(SignOutEverywhereTest, StampAfterALaterOneIsThatPlusOne) {
  const std::int64_t later = now_ms() + 3'600'000;
  // The old stamp lies one hour (3,600,000 ms) ahead, with white space around it that reading has
  // to accept. The new one is written without it.
  write_stamp(" " + std::to_string(later) + "\n");
  auto ctx = context();
  ASSERT_TRUE(sign_out_everywhere(ctx));
  // The current time would be a step back here, so the stamp becomes the old value plus one and
  // still grows.
  EXPECT_EQ(stamp_text(), std::to_string(later + 1));
}

TEST_F(SignOutEverywhereTest, StampAfterTheLargestValueIsTheCurrentTime) {
  // Adding one to this value would overflow, so it is the case in which the stamp may go down.
  write_stamp(std::to_string(std::numeric_limits<std::int64_t>::max()));
  const std::int64_t before = now_ms();
  auto ctx = context();
  ASSERT_TRUE(sign_out_everywhere(ctx));
  const std::int64_t stamp = read_signed_out_at(dir());
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, now_ms());
}

TEST_F(SignOutEverywhereTest, StampThatCannotBeWrittenDoesNotFailTheSignOut) {
  store_record();
  // A directory in the stamp's place makes writing it fail, while the lock beside it still works.
  std::filesystem::create_directories(dir().path / "signed-out-at");
  ::chmod(dir().path.c_str(), 0700);
  auto ctx = context();
  const auto result = sign_out_everywhere(ctx);
  // By the time the stamp is due, the logout and the delete are done, so the result stays a
  // success.
  ASSERT_TRUE(result);
  EXPECT_TRUE(*result);
  EXPECT_FALSE(store().text_of(target()));
}

TEST(NextSignedOutAtTest, GrowsOrTakesTheCurrentTime) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // An older stamp gives way to the current time. One equal to it or later grows by one: 1000 at
  // 1000 gives 1001, and 5000 gives 5001. The largest value cannot grow and falls back to 1000.
  EXPECT_EQ(next_signed_out_at(0, 1000), 1000);
  EXPECT_EQ(next_signed_out_at(999, 1000), 1000);
  EXPECT_EQ(next_signed_out_at(1000, 1000), 1001);
  EXPECT_EQ(next_signed_out_at(5000, 1000), 5001);
  EXPECT_EQ(next_signed_out_at(kMax, 1000), 1000);
  EXPECT_EQ(next_signed_out_at(-5, 0), 0);
}

}  // namespace
}  // namespace signin
