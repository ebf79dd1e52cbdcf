// The start-up hand-off and the sign-in tasks against the stand-in service (service.js) inside
// tests/env/testenv, with a credential store in memory and a sign-in directory of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "build_settings.h"
#include "desktop-shell/shared-signin/src/net/device_lock.h"
#include "desktop-shell/shared-signin/src/net/shared_record.h"
#include "desktop-shell/shared-signin/src/net/signed_out_at.h"
#include "desktop-shell/shared-signin/src/url/handoff_address.h"
#include "src/signin/command_line_modes.h"
#include "src/signin/last_seen_signed_out_at.h"
#include "src/signin/signin_tasks.h"
#include "src/signin/start_handoff.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using test_support::ScopedEnv;

// The query is part of the test: a failed hand-off has to return this address unchanged, while a
// successful one carries its normalized form inside the hand-off address.
const std::string kStart =
    "https://" + std::string(build_settings::kPanelHost) + "/app/ovel-dwell-pa?standalone=1&sv=1";
const std::string kTarget = "shared." + std::string(build_settings::kSigninService);
// The two refresh tokens differ so that a test can tell from the vault whether the renewal was
// stored, and from the wire which token was sent.
const std::string kOldRefresh = "old-refresh-token-0123456789";
const std::string kNewRefresh = "new-refresh-token-9876543210";
const std::string kStored =
    R"({"v":1,"user_id":"user-7","refresh_token":")" + kOldRefresh + R"(","updated_at":5})";
const std::string kAccess = "access-token-from-refresh";
const std::string kTicket = "ticket-0123456789abcdef";

// Gives an empty path when the variable is unset, which SetUp turns into a failure with a hint on
// how to run these tests.
fs::path testenv_dir() {
  const char* dir = std::getenv("TESTENV_DIR");
  return dir != nullptr ? fs::path(dir) : fs::path();
}

// A file that does not exist reads as an empty string. The tests rely on this: wire() is "" when
// no request was made since the recording was removed.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The body is a string holding the raw text, not nested JSON, so a case can also send something
// that does not parse, such as the bare word ticket.
json reply(int status, const std::string& body) {
  return {{"status", status}, {"headers", {{"Content-Type", "application/json"}}}, {"body", body}};
}

class SigninService : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testenv_dir().empty()) << "run inside tests/env/testenv";
    // Drops the requests recorded by an earlier test, so that counts cover this test alone.
    // Removing a file that is not there is no error.
    fs::remove(testenv_dir() / "wire-https.raw");
    serve({});
    shell::last_seen_signed_out_at = 0;
  }

  void serve(const json& scenario) const {
    const fs::path temporary = testenv_dir() / "scenario.json.new";
    // The scenario is written under another name and then renamed over the old one, so the service
    // never reads a half-written file. The unnamed stream has closed by the end of this statement,
    // before the rename.
    std::ofstream(temporary, std::ios::binary) << scenario.dump();
    fs::rename(temporary, testenv_dir() / "scenario.json");
  }

  // Every request line and body that reached the service, in order.
  static std::string wire() { return read_file(testenv_dir() / "wire-https.raw"); }

  static int count(const std::string& text, const std::string& part) {
    int found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++found;
    }
    return found;
  }

  std::string hand_off() {
    testing::internal::CaptureStderr();
    // Runs the hand-off as the program does at start and keeps what it logged. It closes its own
    // stderr capture, so a test must not have one open around it.
    std::string address = shell::start_handoff(kStart);
    log = testing::internal::GetCapturedStderr();
    return address;
  }

  void write_stamp(std::int64_t stamp) const {
    fs::create_directories(signin_path);
    fs::permissions(signin_path, fs::perms::owner_all);
    std::ofstream(signin_path / "signed-out-at", std::ios::trunc) << stamp;
  }

  test_support::ScratchDir scratch;
  fs::path signin_path = scratch.path() / "signin";
  ScopedEnv signin_dir{"ORVIK_SIGNIN_DIR", signin_path.c_str()};
  test_support::ScopedMemoryStore vault;
  std::string log;
};

// Constants at this level are set up from top to bottom, so these replies have to stay below the
// tokens and the ticket they are built from.
const json kRefreshOk =
    reply(200, R"({"token":")" + kAccess + R"(","refreshToken":")" + kNewRefresh + R"("})");
const json kTicketOk = reply(200, R"({"ticket":")" + kTicket + R"("})");

// The old refresh token is sent once for renewal, the new one goes into the vault under the same
// user, and the new access token then pays for the ticket. The ticket ends up in the address the
// window opens.
TEST_F(SigninService, HandOffRenewsStoresAndGivesTheHandOffAddress) {
  vault.store().put_text(kTarget, kStored);
  write_stamp(4242);
  serve({{"/api/auth/refresh", kRefreshOk}, {"/api/sso/ticket", kTicketOk}});

  // The expected address is built with the same functions the program has, so this checks that the
  // right ticket and start address are combined, not how the address is spelled.
  EXPECT_EQ(hand_off(), signin::handoff_url(kTicket, signin::normalize_next_path(kStart)));
  EXPECT_EQ(log, "[orvik-signin] start: shared session \u2192 ticket hand-off\n");
  EXPECT_EQ(shell::last_seen_signed_out_at.load(), 4242);
  auto stored = signin::shared_record_from_json(*vault.store().text_of(kTarget));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->user_id(), "user-7");
  EXPECT_EQ(stored->refresh_token(), kNewRefresh);
  const std::string sent = wire();
  EXPECT_EQ(count(sent, "POST /api/auth/refresh "), 1);
  EXPECT_EQ(count(sent, R"({"refreshToken":")" + kOldRefresh + R"("})"), 1);
  EXPECT_EQ(count(sent, "POST /api/sso/ticket "), 1);
  EXPECT_EQ(count(sent, "Authorization: Bearer " + kAccess + "\r\n"), 1);
  EXPECT_FALSE(fs::exists(signin_path / "device.lock"));
}

// Each outcome: its one line, what stays in the vault, what reached the service; the window then
// opens the start address.
TEST_F(SigninService, HandOffOutcomes) {
  struct Case {
    std::string name;
    std::optional<std::string> stored;
    json scenario;
    std::string code;
    std::optional<std::string> refresh_after;  // the stored refresh token, nullopt: no record
    int requests;
  };
  const std::string refresh_empty = R"({"token":"a","refreshToken":""})";
  // A refusal by the service removes the record, while an offline outcome keeps it for the next
  // start. The renewed token is stored before the ticket is requested, so going offline at the
  // ticket leaves kNewRefresh, not kOldRefresh. A 500 reply and a 200 reply without an access
  // token both count as offline.
  const Case cases[] = {
      {"no credential", std::nullopt, {}, "no-record", std::nullopt, 0},
      {"version 2",
       R"({"v":2,"user_id":"user-7","refresh_token":")" + kOldRefresh + R"("})",
       {},
       "no-record",
       std::nullopt,
       0},
      {"refused at renewal",
       kStored,
       {{"/api/auth/refresh", reply(401, "{}")}},
       "refused",
       std::nullopt,
       1},
      {"offline at renewal",
       kStored,
       {{"/api/auth/refresh", reply(500, "{}")}},
       "offline",
       kOldRefresh,
       1},
      {"renewal without a token",
       kStored,
       {{"/api/auth/refresh", reply(200, R"({"refreshToken":")" + kNewRefresh + R"("})")}},
       "offline",
       kOldRefresh,
       1},
      {"renewed record breaks the rules",
       kStored,
       {{"/api/auth/refresh", reply(200, refresh_empty)}},
       "no-vault",
       kOldRefresh,
       1},
      {"refused at the ticket",
       kStored,
       {{"/api/auth/refresh", kRefreshOk}, {"/api/sso/ticket", reply(403, "{}")}},
       "refused",
       std::nullopt,
       2},
      {"offline at the ticket",
       kStored,
       {{"/api/auth/refresh", kRefreshOk}, {"/api/sso/ticket", reply(503, "{}")}},
       "offline",
       kNewRefresh,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recording is removed for each case, so the number of requests compared below belongs to
    // that case alone.
    fs::remove(testenv_dir() / "wire-https.raw");
    (void)vault.store().remove(kTarget);
    if (c.stored) {
      vault.store().put_text(kTarget, *c.stored);
    }
    serve(c.scenario);
    EXPECT_EQ(hand_off(), kStart);
    EXPECT_EQ(log, "[orvik-signin] start: own sign-in (" + c.code + ")\n");
    auto text = vault.store().text_of(kTarget);
    // This case needs a branch of its own: the code is no-record, yet the text is still in the
    // vault. Its refresh_after is nullopt only because no usable record can be read from it.
    if (c.name == "version 2") {
      EXPECT_EQ(text, c.stored);  // an invalid record is left alone
    } else if (!c.refresh_after) {
      EXPECT_FALSE(text);
    } else {
      ASSERT_TRUE(text);
      EXPECT_EQ(signin::shared_record_from_json(*text)->refresh_token(), *c.refresh_after);
    }
    EXPECT_EQ(count(wire(), "POST /api/"), c.requests);
    EXPECT_FALSE(fs::exists(signin_path / "device.lock"));
  }
}

TEST_F(SigninService, HandOffBusyAndNoVaultSendNothing) {
  vault.store().put_text(kTarget, kStored);
  write_stamp(9);
  {
    // The block releases the lock before the store is made to fail. Were it still held, the second
    // hand-off would end as busy and never get to the vault.
    auto lock =
        signin::acquire_device_lock(signin::SigninDir{signin_path}, std::chrono::seconds(1));
    ASSERT_TRUE(lock);
    EXPECT_EQ(hand_off(), kStart);
    EXPECT_EQ(log, "[orvik-signin] start: own sign-in (busy)\n");
    EXPECT_EQ(shell::last_seen_signed_out_at.load(), 9);  // the baseline comes before the lock
  }
  vault.store().fail_with("store down");
  EXPECT_EQ(hand_off(), kStart);
  EXPECT_EQ(log, "[orvik-signin] start: own sign-in (no-vault)\n");
  vault.store().fail_with(std::nullopt);
  EXPECT_EQ(vault.store().text_of(kTarget), kStored);
  // One look at the wire covers both hand-offs: neither the busy one nor the one with the failing
  // store sent a request.
  EXPECT_EQ(wire(), "");
}

TEST_F(SigninService, MintSendsTheTokenUntrimmedAndStoresTheRecord) {
  // Minting takes two steps: the panel's access token buys a ticket, and the ticket is exchanged
  // for a separate session. The user id and refresh token of that session become the shared
  // record.
  serve({{"/api/sso/ticket", kTicketOk},
         {"/api/sso/client-session",
          reply(200, R"({"user":{"id":"user-9"},"token":"t","refreshToken":")" + kNewRefresh +
                         R"("})")}});
  testing::internal::CaptureStderr();
  auto minted = shell::mint_shared_record(signin::SigninDir{signin_path}, " panel-access ");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[orvik-signin] mint: shared record written\n");
  ASSERT_TRUE(minted);
  auto stored = signin::shared_record_from_json(*vault.store().text_of(kTarget));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->user_id(), "user-9");
  EXPECT_EQ(stored->refresh_token(), kNewRefresh);
  const std::string sent = wire();
  // The token keeps its outer spaces, so the header has two spaces after Bearer and one before the
  // line end.
  EXPECT_EQ(count(sent, "Authorization: Bearer  panel-access \r\n"), 1);
  EXPECT_EQ(count(sent, R"({"ticket":")" + kTicket + R"("})"), 1);
}

TEST_F(SigninService, TaskFailuresAndTheirCodes) {
  const json session_ok =
      reply(200, R"({"user":{"id":"user-9"},"token":"t","refreshToken":")" + kNewRefresh + R"("})");
  struct Case {
    std::string name;
    bool adopt;
    json scenario;
    bool fail_writes;
    std::string code;
  };
  // Adopting starts with a ticket already in hand, so those cases need only the session reply,
  // while the mint cases fail at the ticket. The id "user 9" contains a space and breaks the
  // record's rules, which gives the same no-vault code as a store that cannot be written.
  const Case cases[] = {
      {"ticket refused", false, {{"/api/sso/ticket", reply(401, "{}")}}, false, "refused"},
      {"ticket unavailable", false, {{"/api/sso/ticket", reply(502, "{}")}}, false, "unavailable"},
      {"ticket not JSON", false, {{"/api/sso/ticket", reply(200, "ticket")}}, false, "bad-reply"},
      {"session refused", true, {{"/api/sso/client-session", reply(403, "{}")}}, false, "refused"},
      {"session without a user",
       true,
       {{"/api/sso/client-session", reply(200, R"({"token":"t","refreshToken":"x"})")}},
       false,
       "bad-reply"},
      {"session record breaks the rules",
       true,
       {{"/api/sso/client-session",
         reply(200,
               R"({"user":{"id":"user 9"},"token":"t","refreshToken":")" + kNewRefresh + R"("})")}},
       false,
       "no-vault"},
      {"store fails", true, {{"/api/sso/client-session", session_ok}}, true, "no-vault"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Changes are allowed again first, since the previous case may have blocked them, and are
    // blocked only after the old record is in place. Otherwise there would be nothing to show that
    // a failed task leaves the vault as it was.
    vault.store().fail_changes_with(std::nullopt);
    vault.store().put_text(kTarget, kStored);
    vault.store().fail_changes_with(c.fail_writes ? std::optional<std::string>("read-only")
                                                  : std::nullopt);
    serve(c.scenario);
    testing::internal::CaptureStderr();
    const signin::SigninDir dir{signin_path};
    auto result = c.adopt ? shell::adopt_shared_record(dir, kTicket)
                          : shell::mint_shared_record(dir, "access");
    const std::string line = testing::internal::GetCapturedStderr();
    // Has to be an ASSERT, because asking a successful result for its error is undefined.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), c.code);
    EXPECT_EQ(line,
              "[orvik-signin] " + std::string(c.adopt ? "adopt: " : "mint: ") + c.code + "\n");
    EXPECT_EQ(vault.store().text_of(kTarget), kStored);  // what was there stays
    EXPECT_FALSE(fs::exists(signin_path / "device.lock"));
  }
}

// The answer true means that a record was there and was removed; without one the forget command
// answers false. The stamp is written along with the request to the service, so other apps on the
// device can notice the sign-out.
TEST_F(SigninService, ForgetEndsTheSignInAtTheServiceAndWritesAStamp) {
  vault.store().put_text(kTarget, kStored);
  serve({{"/api/auth/logout", reply(200, "{}")}});
  testing::internal::CaptureStderr();
  auto forgot = shell::forget_shared_record(signin::SigninDir{signin_path});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[orvik-signin] forget: record removed\n");
  ASSERT_TRUE(forgot);
  EXPECT_TRUE(*forgot);
  EXPECT_FALSE(vault.store().text_of(kTarget));
  EXPECT_GT(signin::read_signed_out_at(signin::SigninDir{signin_path}), 0);
  EXPECT_EQ(count(wire(), "POST /api/auth/logout "), 1);
}

}  // namespace
