#include "src/signin/signin_tasks.h"

#include <optional>
#include <string>

#include "core/text/white_space.h"
#include "desktop-shell/shared-signin/src/net/device_lock.h"
#include "desktop-shell/shared-signin/src/net/exchanges.h"
#include "desktop-shell/shared-signin/src/net/shared_record.h"
#include "desktop-shell/shared-signin/src/net/sign_out_everywhere.h"
#include "desktop-shell/shared-signin/src/net/signin_context.h"
#include "desktop-shell/shared-signin/src/net/vault.h"
#include "src/signin/signin_log.h"

namespace shell {
namespace {

using signin::SigninError;

// Under the device lock: opens a client session with ticket and stores its record.
std::expected<bool, SigninError> store_client_session(signin::SigninContext& context,
                                                      std::string_view ticket) {
  auto session = signin::open_client_session(context.client, ticket);
  if (!session) {
    return std::unexpected(SigninError::from(session.error()));
  }
  const std::optional<signin::SharedRecord> record =
      signin::SharedRecord::create(session->user_id, session->refresh_token);
  if (!record) {
    return std::unexpected(SigninError::no_vault());
  }
  if (!signin::vault_store(context.vault_ids, signin::shared_record_to_json(*record))) {
    return std::unexpected(SigninError::no_vault());
  }
  return true;
}

// The lock taken, work run under it, the lock released.
template <class Work>
std::expected<bool, SigninError> under_device_lock(signin::SigninContext& context, Work work) {
  auto lock = signin::acquire_device_lock(context.dir, context.lock_timeout);
  if (!lock) {
    return std::unexpected(SigninError::busy());
  }
  auto result = work();
  signin::release_device_lock(*lock);
  return result;
}

std::expected<bool, SigninError> logged(std::string_view task,
                                        std::expected<bool, SigninError> result,
                                        std::string_view success) {
  std::string message(task);
  message += ": ";
  message += result ? std::string(success) : result.error().code();
  log_signin(message);
  return result;
}

bool blank(std::string_view text) {
  return core::text::trim_white_space(text).empty();
}

}  // namespace

std::expected<bool, SigninError> mint_shared_record(const signin::SigninDir& dir,
                                                    std::string_view access_token) {
  auto result = [&]() -> std::expected<bool, SigninError> {
    signin::SigninContext context = signin::signin_context(dir);
    if (blank(access_token)) {
      return std::unexpected(SigninError::other("bad-token"));
    }
    return under_device_lock(context, [&]() -> std::expected<bool, SigninError> {
      // Sent as the page gave it, untrimmed.
      auto ticket = signin::issue_ticket(context.client, access_token);
      if (!ticket) {
        return std::unexpected(SigninError::from(ticket.error()));
      }
      return store_client_session(context, *ticket);
    });
  }();
  return logged("mint", std::move(result), "shared record written");
}

std::expected<bool, SigninError> adopt_shared_record(const signin::SigninDir& dir,
                                                     std::string_view ticket) {
  auto result = [&]() -> std::expected<bool, SigninError> {
    signin::SigninContext context = signin::signin_context(dir);
    if (blank(ticket)) {
      return std::unexpected(SigninError::other("bad-ticket"));
    }
    return under_device_lock(context, [&] { return store_client_session(context, ticket); });
  }();
  return logged("adopt", std::move(result), "shared record written");
}

std::expected<bool, SigninError> forget_shared_record(const signin::SigninDir& dir) {
  auto result = [&] {
    signin::SigninContext context = signin::signin_context(dir);
    return signin::sign_out_everywhere(context);
  }();
  if (result) {
    log_signin(*result ? "forget: record removed" : "forget: no record");
    return result;
  }
  log_signin("forget: " + result.error().code());
  return result;
}

}  // namespace shell
