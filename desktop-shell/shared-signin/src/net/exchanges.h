// The four exchanges with the sign-in service. Each blocks its thread until it has ended; none
// logs.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "desktop-shell/shared-signin/src/net/net_error.h"
#include "desktop-shell/shared-signin/src/net/signin_client.h"
#include "desktop-shell/shared-signin/src/net/signin_origin.h"

namespace signin {

struct ClientSession {
  std::string user_id;  // not empty
  std::string token;
  std::string refresh_token;
};

struct RefreshedSession {
  std::string access_token;
  std::string refresh_token;
};

// Trades a panel access token for a one-time ticket (at least 16 bytes).
std::expected<std::string, NetError> issue_ticket(SigninClient& client,
                                                  std::string_view access_token);

// Trades a ticket for the user id and refresh token of a new desktop sign-in.
std::expected<ClientSession, NetError> open_client_session(SigninClient& client,
                                                           std::string_view ticket);

// Trades a refresh token for a new access token and a new refresh token.
std::expected<RefreshedSession, NetError> refresh_session(SigninClient& client,
                                                          std::string_view refresh_token);

// Asks the service to end every sign-in of the refresh token. Never fails: the reply is not looked
// at.
void logout_everywhere(SigninClient& client, std::string_view refresh_token);

}  // namespace signin
