#include "src/signin/start_handoff.h"

#include <expected>
#include <optional>

#include "desktop-shell/shared-signin/src/net/device_lock.h"
#include "desktop-shell/shared-signin/src/net/exchanges.h"
#include "desktop-shell/shared-signin/src/net/shared_record.h"
#include "desktop-shell/shared-signin/src/net/signed_out_at.h"
#include "desktop-shell/shared-signin/src/net/signin_context.h"
#include "desktop-shell/shared-signin/src/net/vault.h"
#include "desktop-shell/shared-signin/src/url/handoff_address.h"
#include "src/signin/last_seen_signed_out_at.h"
#include "src/signin/signin_log.h"

namespace shell {
namespace {

using Handoff = std::expected<std::string, HandoffOutcome>;

HandoffOutcome outcome_of(signin::NetError error) {
  return error == signin::NetError::Refused ? HandoffOutcome::Refused : HandoffOutcome::Offline;
}

// Steps under the device lock: load, renew, store, ticket, address.
Handoff renew_and_hand_off(signin::SigninContext& context, std::string_view start_address) {
  auto loaded = signin::load_shared_record(context.vault_ids);
  if (!loaded) {
    return std::unexpected(HandoffOutcome::NoVault);
  }
  if (!*loaded) {
    return std::unexpected(HandoffOutcome::NoRecord);
  }
  const signin::SharedRecord& record = **loaded;

  auto renewed = signin::refresh_session(context.client, record.refresh_token());
  if (!renewed) {
    if (renewed.error() == signin::NetError::Refused) {
      (void)signin::vault_delete(context.vault_ids);
    }
    return std::unexpected(outcome_of(renewed.error()));
  }

  const std::optional<signin::SharedRecord> stored =
      signin::SharedRecord::create(record.user_id(), renewed->refresh_token);
  if (!stored || !signin::vault_store(context.vault_ids, signin::shared_record_to_json(*stored))) {
    return std::unexpected(HandoffOutcome::NoVault);
  }

  auto ticket = signin::issue_ticket(context.client, renewed->access_token);
  if (!ticket) {
    if (ticket.error() == signin::NetError::Refused) {
      (void)signin::vault_delete(context.vault_ids);
    }
    return std::unexpected(outcome_of(ticket.error()));
  }
  return signin::handoff_url(*ticket, signin::normalize_next_path(start_address));
}

Handoff hand_off(std::string_view start_address) {
  signin::SigninContext context = signin::signin_context();
  // Before the lock and whatever follows: a sign-out made before this start is never taken for
  // one made elsewhere.
  last_seen_signed_out_at.exchange(signin::read_signed_out_at(context.dir));
  auto lock = signin::acquire_device_lock(context.dir, context.lock_timeout);
  if (!lock) {
    return std::unexpected(HandoffOutcome::Busy);
  }
  Handoff result = renew_and_hand_off(context, start_address);
  signin::release_device_lock(*lock);
  return result;
}

}  // namespace

std::string_view handoff_outcome_code(HandoffOutcome outcome) {
  switch (outcome) {
    case HandoffOutcome::NoRecord:
      return "no-record";
    case HandoffOutcome::Refused:
      return "refused";
    case HandoffOutcome::Offline:
      return "offline";
    case HandoffOutcome::Busy:
      return "busy";
    case HandoffOutcome::NoVault:
      return "no-vault";
  }
  return "no-record";
}

std::string start_handoff(std::string_view start_address) {
  Handoff result = hand_off(start_address);
  if (result) {
    log_signin("start: shared session \u2192 ticket hand-off");
    return std::move(*result);
  }
  log_signin("start: own sign-in (" + std::string(handoff_outcome_code(result.error())) + ")");
  return std::string(start_address);
}

}  // namespace shell
