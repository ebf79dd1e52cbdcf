// The credential store backed by the Secret Service (the user's default collection).
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "platform/credential_store.h"

namespace platform {

// Items carry the credential's fields as attributes of this schema and its blob as a binary
// secret of content type "application/octet-stream".
inline constexpr std::string_view kCredentialSchemaName = "com.orvik.desktop.GenericCredential";

// How long one operation of the store may take: a service that does not answer within it (a hung
// keyring daemon) fails the operation.
inline constexpr std::chrono::seconds kSecretServiceTimeLimit{5};

// The process-wide Secret Service store. It connects on first use of each operation; a locked
// collection, an unreachable service and one that does not answer within kSecretServiceTimeLimit
// are failures, never "no credential".
std::shared_ptr<CredentialStore> secret_service_store();

}  // namespace platform
