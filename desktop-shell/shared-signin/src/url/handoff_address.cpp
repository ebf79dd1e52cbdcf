/*
 * Builds the hand-off address from a ticket and a next path, and reduces a full address to such a
 * path. The two steps are separate: a caller that starts from an address normalises it first.
 */
#include "desktop-shell/shared-signin/src/url/handoff_address.h"

#include "core/text/white_space.h"

namespace signin {

namespace {

constexpr std::string_view kSessionPath = "/api/sso/session?ticket=";
constexpr std::string_view kNextKey = "&next=";

bool is_unreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

std::string normalize_next_path(std::string_view address) {
  std::string_view text = core::text::trim_white_space(address);
  if (auto scheme_end = text.find("://"); scheme_end != std::string_view::npos) {
    text.remove_prefix(scheme_end + 3);
  }
  // A query or fragment may follow the host directly: "host?x=1" leaves "?x=1" and becomes
  // "/?x=1".
  const size_t start = text.find_first_of("/?#");
  if (start == std::string_view::npos) {
    return "/";
  }
  text.remove_prefix(start);
  std::string path = text.front() == '/' ? std::string(text) : "/" + std::string(text);
  const size_t extra_slashes = path.find_first_not_of('/');
  if (extra_slashes == std::string::npos) {
    return "/";  // only slashes
  }
  // A leading "//" would be read as the start of a host. For "///a//b" the index is 3, two
  // characters go, and "/a//b" remains.
  if (extra_slashes > 1) {
    path.erase(0, extra_slashes - 1);
  }
  return path;
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (char c : text) {
    // Unsigned, so the shift below gives an index from 0 to 15; "/" is 0x2F and becomes "%2F".
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte)) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

std::string handoff_url(std::string_view ticket, std::string_view next_path) {
  std::string url(SIGNIN_ORIGIN);
  url += kSessionPath;
  // Encoding keeps a "&" or "=" in the ticket from adding a parameter.
  url += percent_encode(ticket);
  url += kNextKey;
  url += percent_encode(next_path);
  return url;
}

}  // namespace signin
