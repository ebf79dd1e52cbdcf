/*
 * Gives access to the one shared credential through the platform's credential store. Each
 * operation opens an entry from the ids, does its single step and passes the store's error text on
 * unchanged, so callers can tell a failing store from an absent credential.
 */
#include "desktop-shell/shared-signin/src/net/vault.h"

#include <utility>

#include "build_settings.h"
#include "platform/secret_bytes.h"

namespace signin {

namespace {
constexpr std::string_view kAccount = "shared";
// Every shell of the maker addresses the one credential under a name of this form.
static_assert(build_settings::kSigninService.ends_with(".desktop.signin"),
              "the shared sign-in service name must end in \".desktop.signin\"");
}  // namespace

VaultIds vault_ids() {
  return VaultIds{.service = std::string(build_settings::kSigninService),
                  .account = std::string(kAccount)};
}

std::expected<VaultEntry, std::string> vault_entry(const VaultIds& ids) {
  return platform::CredentialEntry::open(ids.service, ids.account);
}

std::expected<void, std::string> vault_store(const VaultIds& ids, std::string_view secret) {
  auto entry = vault_entry(ids);
  if (!entry) {
    return std::unexpected(std::move(entry.error()));
  }
  return entry->set_secret(secret);
}

std::expected<void, std::string> vault_delete(const VaultIds& ids) {
  auto entry = vault_entry(ids);
  if (!entry) {
    return std::unexpected(std::move(entry.error()));
  }
  auto deleted = entry->delete_credential();
  if (!deleted) {
    return std::unexpected(std::move(deleted.error()));
  }
  return {};
}

std::expected<std::optional<SharedRecord>, std::string> load_shared_record(const VaultIds& ids) {
  auto entry = vault_entry(ids);
  if (!entry) {
    return std::unexpected(std::move(entry.error()));
  }
  auto secret = entry->get_secret();
  if (!secret) {
    return std::unexpected(std::move(secret.error()));
  }
  // Two layers: the outer expected was a store failure, the inner optional is empty when no
  // credential exists.
  if (!*secret) {
    return std::nullopt;
  }
  std::optional<SharedRecord> record = shared_record_from_json(**secret);
  // The plain secret is wiped as soon as it is parsed, also when parsing gave no record.
  platform::wipe_string(**secret);
  return record;
}

}  // namespace signin
