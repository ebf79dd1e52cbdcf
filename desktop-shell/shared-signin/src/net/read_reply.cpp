#include "desktop-shell/shared-signin/src/net/read_reply.h"

#include <utility>

namespace signin {

std::expected<nlohmann::json, NetError> read_reply(Reply reply) {
  const long status = reply.status();
  if (status == 401 || status == 403) {
    return std::unexpected(NetError::Refused);
  }
  if (status < 200 || status > 299) {
    return std::unexpected(NetError::Unavailable);
  }
  auto body = reply.read_body();
  if (!body) {
    return std::unexpected(NetError::BadReply);
  }
  // The parser takes a NUL byte for the end of the text; a raw NUL is never JSON.
  if (body->find('\0') != std::string::npos) {
    return std::unexpected(NetError::BadReply);
  }
  auto value = nlohmann::json::parse(*body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) {
    return std::unexpected(NetError::BadReply);
  }
  return value;
}

}  // namespace signin
