// Classifies one reply of the sign-in service and reads its JSON body.
#pragma once

#include <expected>

#include <nlohmann/json.hpp>

#include "desktop-shell/shared-signin/src/net/net_error.h"
#include "desktop-shell/shared-signin/src/net/signin_client.h"

namespace signin {

// 401/403: Refused and 2xx-outside: Unavailable, both without reading the body. 2xx: the body
// parsed as one JSON value of any kind; unreadable, late, empty or not JSON: BadReply.
std::expected<nlohmann::json, NetError> read_reply(Reply reply);

}  // namespace signin
