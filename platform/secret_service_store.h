// The credential store backed by the Secret Service (the user's default collection).
#pragma once

#include <memory>
#include <string_view>

#include "platform/credential_store.h"

namespace platform {

// Items carry the credential's fields as attributes of this schema and its blob as a binary
// secret of content type "application/octet-stream".
inline constexpr std::string_view kCredentialSchemaName = "com.orvik.desktop.GenericCredential";

// The process-wide Secret Service store. It connects on first use of each operation; a locked
// collection and an unreachable service are failures, never "no credential".
std::shared_ptr<CredentialStore> secret_service_store();

}  // namespace platform
