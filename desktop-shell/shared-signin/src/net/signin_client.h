// The blocking HTTPS client of the sign-in exchanges (libcurl).
//
// A client runs one request at a time on the calling thread and keeps its connections until it is
// released. Trust is the system CA store, proxies come from the standard proxy environment
// variables.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "desktop-shell/shared-signin/src/net/net_error.h"

namespace signin {

struct RequestHeader {
  std::string_view name;
  std::string_view value;
};

// Settings of one client; `http_client` fixes them.
struct ClientSettings {
  std::string user_agent;                        // empty: no User-Agent header
  std::chrono::milliseconds connect_timeout{0};  // 0: only the reply limit bounds the connect
  std::chrono::milliseconds reply_timeout{};     // from the start of a send to the reply's headers
  std::chrono::milliseconds body_timeout{};      // from the start of reading a body to its end
};

enum class BodyFailure { Unreadable, TimedOut };

class Reply;

class SigninClient {
 public:
  SigninClient(SigninClient&& other) noexcept;
  SigninClient& operator=(SigninClient&& other) noexcept;
  SigninClient(const SigninClient&) = delete;
  SigninClient& operator=(const SigninClient&) = delete;
  ~SigninClient();

  // Builds a client; nothing when libcurl cannot give one with these settings.
  static std::expected<SigninClient, std::string> build(const ClientSettings& settings);

  // Sends a POST with a JSON body and waits for the final reply's status and headers (redirects
  // followed, at most 10; a 307 or 308 to another origin, which would send the body there, ends
  // the exchange). Every header value is checked first: one holding a byte below 0x20 other
  // than tab, or 0x7F, sends nothing. Any failure before the headers is `Unavailable`.
  std::expected<Reply, NetError> post_json(std::string_view url,
                                           std::span<const RequestHeader> headers,
                                           std::string body);

  const ClientSettings& settings() const;

 private:
  friend class Reply;
  struct State;
  explicit SigninClient(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// A reply whose status and headers have arrived. Its body is read only on request; a reply dropped
// unread ends the transfer (the connection is closed). It must not outlive its client.
class Reply {
 public:
  Reply(Reply&& other) noexcept;
  Reply& operator=(Reply&& other) = delete;
  Reply(const Reply&) = delete;
  ~Reply();

  long status() const { return status_; }
  // Reads the whole body within the client's body time-out, counted from this call.
  std::expected<std::string, BodyFailure> read_body();

 private:
  friend class SigninClient;
  Reply(SigninClient::State* state, unsigned long transfer, long status)
      : state_(state), transfer_(transfer), status_(status) {}
  SigninClient::State* state_;
  unsigned long transfer_;
  long status_;
};

// The client every exchange uses: User-Agent "OrvikDesktop-Signin/0.1.0", connect 4 s, 8 s to the
// reply's headers and 8 s for its body. Falls back to `default_http_client`; a fatal stop when
// neither can be built.
SigninClient http_client();

// libcurl's defaults with a 30 s limit per phase, no User-Agent and no connect limit of its own.
std::expected<SigninClient, std::string> default_http_client();

// Whether a header value can be sent: no byte below 0x20 except tab, no 0x7F.
bool is_sendable_header_value(std::string_view value);

}  // namespace signin
