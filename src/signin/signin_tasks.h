// The blocking work of the sign-in commands: mint, adopt and forget. Each builds its own
// SigninContext, runs on the calling thread (the blocking pool) and logs its outcome in one line.
#pragma once

#include <expected>
#include <string_view>

#include "desktop-shell/shared-signin/src/net/signin_dir.h"
#include "desktop-shell/shared-signin/src/net/signin_error.h"

namespace shell {

// Trades the panel's access token for a ticket and the ticket for a desktop sign-in, and stores
// it as the shared record. "bad-token" for a token that is empty after trimming (nothing sent).
std::expected<bool, signin::SigninError> mint_shared_record(const signin::SigninDir& dir,
                                                            std::string_view access_token);

// Trades a ticket handed over by another program for a desktop sign-in and stores it.
// "bad-ticket" for a ticket that is empty after trimming.
std::expected<bool, signin::SigninError> adopt_shared_record(const signin::SigninDir& dir,
                                                             std::string_view ticket);

// Signs out everywhere; true when a record existed.
std::expected<bool, signin::SigninError> forget_shared_record(const signin::SigninDir& dir);

}  // namespace shell
