// The credential vault that holds the shared record: one credential per user, shared by the
// maker's desktop programs. Every operation opens its own entry; nothing is cached.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "desktop-shell/shared-signin/src/net/shared_record.h"
#include "platform/credential_store.h"

namespace signin {

// The identity of the shared credential.
struct VaultIds {
  std::string service;
  std::string account;

  friend bool operator==(const VaultIds&, const VaultIds&) = default;
};

// An open entry of the credential store for one VaultIds.
using VaultEntry = platform::CredentialEntry;

// The build's shared sign-in service name and the account "shared".
VaultIds vault_ids();

// An entry of the default credential store; opening it reads and writes nothing.
std::expected<VaultEntry, std::string> vault_entry(const VaultIds& ids);

// Writes secret as the credential, replacing what was there. A secret over the store's limit
// (more than 1280 characters) fails and leaves the stored credential as it was.
std::expected<void, std::string> vault_store(const VaultIds& ids, std::string_view secret);

// Deletes the credential; a credential that does not exist is no failure.
std::expected<void, std::string> vault_delete(const VaultIds& ids);

// The stored record; nullopt when there is none or its text is unreadable or breaks the record
// rules; a failure text when the store fails or the blob is not UTF-16.
std::expected<std::optional<SharedRecord>, std::string> load_shared_record(const VaultIds& ids);

}  // namespace signin
