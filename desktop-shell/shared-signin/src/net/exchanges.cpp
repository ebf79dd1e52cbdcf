/*
 * Turns each sign-in step into one JSON POST and takes a reply only when the members it needs are
 * present as strings. The three trading calls go through exchange(), which builds the body, posts
 * it and leaves the status and JSON checks to read_reply; the callers then only pick out members
 * and report BadReply for what is lacking. logout_everywhere posts directly instead, as it has no
 * use for a reply. Nothing is kept between calls: tickets and tokens come in as arguments and go
 * out as copies.
 */
#include "desktop-shell/shared-signin/src/net/exchanges.h"

#include <array>
#include <optional>

#include <nlohmann/json.hpp>

#include "desktop-shell/shared-signin/src/net/read_reply.h"

namespace signin {

namespace {

constexpr std::string_view kTicketPath = "/api/sso/ticket";
constexpr std::string_view kClientSessionPath = "/api/sso/client-session";
constexpr std::string_view kRefreshPath = "/api/auth/refresh";
constexpr std::string_view kLogoutPath = "/api/auth/logout";
constexpr std::string_view kPanelName = "vesk-desktop";
constexpr size_t kMinTicketBytes = 16;

// The two parts are joined with nothing between them, so each path constant has to bring its own
// leading slash.
std::string address(std::string_view path) {
  std::string text(SIGNIN_ORIGIN);
  text += path;
  return text;
}

// Compact JSON, members in ascending byte order of their keys (std::map order), UTF-8 as is.
// Text that is not UTF-8 cannot be written as JSON: nothing.
std::optional<std::string> request_body(const nlohmann::json& members) {
  try {
    return members.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::expected<nlohmann::json, NetError> exchange(SigninClient& client, std::string_view path,
                                                 const nlohmann::json& members,
                                                 std::span<const RequestHeader> headers = {}) {
  auto body = request_body(members);
  // Nothing has been sent yet at this point, which NetError counts as Unavailable rather than
  // BadReply.
  if (!body) {
    return std::unexpected(NetError::Unavailable);
  }
  auto reply = client.post_json(address(path), headers, std::move(*body));
  if (!reply) {
    return std::unexpected(reply.error());
  }
  return read_reply(std::move(*reply));
}

// The member `key` of `value` when `value` is an object and the member a JSON string.
const std::string* string_member(const nlohmann::json& value, std::string_view key) {
  // read_reply lets any kind of JSON value through, so a reply such as [] or 5 reaches this check
  // and ends as a missing member.
  if (!value.is_object()) {
    return nullptr;
  }
  auto found = value.find(key);
  if (found == value.end() || !found->is_string()) {
    return nullptr;
  }
  // The pointer leads into value and dies with it; callers copy the string into their result while
  // their reply is still alive.
  return found->get_ptr<const std::string*>();
}

}  // namespace

std::expected<std::string, NetError> issue_ticket(SigninClient& client,
                                                  std::string_view access_token) {
  const std::string authorization = "Bearer " + std::string(access_token);
  const std::array headers{RequestHeader{.name = "Authorization", .value = authorization}};
  // nlohmann makes an object of a list whose entries are pairs starting with a string, so the body
  // is {"panel":"vesk-desktop"}.
  auto reply = exchange(client, kTicketPath, {{"panel", kPanelName}}, headers);
  if (!reply) {
    return std::unexpected(reply.error());
  }
  const std::string* ticket = string_member(*reply, "ticket");
  if (ticket == nullptr || ticket->size() < kMinTicketBytes) {
    return std::unexpected(NetError::BadReply);
  }
  return *ticket;
}

std::expected<ClientSession, NetError> open_client_session(SigninClient& client,
                                                           std::string_view ticket) {
  auto reply = exchange(client, kClientSessionPath, {{"ticket", ticket}});
  if (!reply) {
    return std::unexpected(reply.error());
  }
  // Stays null when the reply is not an object or has no such member; a user that is there but not
  // an object is caught by string_member.
  const nlohmann::json* user = nullptr;
  if (reply->is_object()) {
    auto found = reply->find("user");
    if (found != reply->end()) {
      user = &*found;
    }
  }
  const std::string* user_id = user != nullptr ? string_member(*user, "id") : nullptr;
  if (user_id == nullptr || user_id->empty()) {
    return std::unexpected(NetError::BadReply);
  }
  // Unlike the id, the two tokens are checked only for being strings, so an empty one passes here;
  // SharedRecord::create is what refuses a refresh token under 16 bytes.
  const std::string* token = string_member(*reply, "token");
  if (token == nullptr) {
    return std::unexpected(NetError::BadReply);
  }
  const std::string* refresh_token = string_member(*reply, "refreshToken");
  if (refresh_token == nullptr) {
    return std::unexpected(NetError::BadReply);
  }
  return ClientSession{.user_id = *user_id, .token = *token, .refresh_token = *refresh_token};
}

std::expected<RefreshedSession, NetError> refresh_session(SigninClient& client,
                                                          std::string_view refresh_token) {
  auto reply = exchange(client, kRefreshPath, {{"refreshToken", refresh_token}});
  if (!reply) {
    return std::unexpected(reply.error());
  }
  const std::string* access_token = string_member(*reply, "token");
  if (access_token == nullptr) {
    return std::unexpected(NetError::BadReply);
  }
  // A reply with an access token alone is refused, so a RefreshedSession never lacks the refresh
  // token meant to follow the one just traded in.
  const std::string* new_refresh_token = string_member(*reply, "refreshToken");
  if (new_refresh_token == nullptr) {
    return std::unexpected(NetError::BadReply);
  }
  return RefreshedSession{.access_token = *access_token, .refresh_token = *new_refresh_token};
}

void logout_everywhere(SigninClient& client, std::string_view refresh_token) {
  auto body = request_body({{"everywhere", true}, {"refreshToken", refresh_token}});
  // A refresh token that is not UTF-8 ends the call with nothing sent, and the caller is not told.
  if (!body) {
    return;
  }
  // The reply, if any, is released unread.
  (void)client.post_json(address(kLogoutPath), {}, std::move(*body));
}

}  // namespace signin
