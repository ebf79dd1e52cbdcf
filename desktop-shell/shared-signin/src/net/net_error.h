// How one exchange with the sign-in service failed; no text, status or cause travels with it.
#pragma once

namespace signin {

enum class NetError {
  Refused,      // status 401 or 403
  Unavailable,  // not sent, no reply, or a status outside 2xx other than 401/403
  BadReply,     // 2xx, but the body is unreadable, not JSON, or lacks what the exchange needs
};

}  // namespace signin
