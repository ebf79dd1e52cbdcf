// Ends the shared sign-in on this device and at the service, and tells the other programs
// through the sign-out stamp.
#pragma once

#include <cstdint>
#include <expected>

#include "desktop-shell/shared-signin/src/net/signin_context.h"
#include "desktop-shell/shared-signin/src/net/signin_error.h"

namespace signin {

// Under the device lock: loads the record, ends its sign-in at the service (outcome not looked
// at), deletes the credential and writes a new stamp. True when a valid record existed. Busy when
// the lock cannot be taken; NoVault when the store fails (the stamp is then unchanged).
std::expected<bool, SigninError> sign_out_everywhere(SigninContext& context);

// The stamp after previous: previous + 1 (wrapping) when that is greater than now, else now.
std::int64_t next_signed_out_at(std::int64_t previous, std::int64_t now);

}  // namespace signin
