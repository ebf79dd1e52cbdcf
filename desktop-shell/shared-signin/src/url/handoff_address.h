// The hand-off address: the sign-in service's session address carrying a one-time ticket and the
// panel path to open next. Pure text functions; they cannot fail.
#pragma once

#include <string>
#include <string_view>

#include "desktop-shell/shared-signin/src/net/signin_origin.h"

namespace signin {

// The same-origin path of an address or path: always begins with "/" and never with "//".
// Scheme, host, port and user information are dropped; nothing is decoded or encoded.
std::string normalize_next_path(std::string_view address);

// Every UTF-8 byte outside A-Z a-z 0-9 "-" "." "_" "~" as "%" and two upper-case hex digits.
std::string percent_encode(std::string_view text);

// SIGNIN_ORIGIN + "/api/sso/session?ticket=" + encoded ticket + "&next=" + encoded next path.
// The next path is encoded as given, not normalised.
std::string handoff_url(std::string_view ticket, std::string_view next_path);

}  // namespace signin
