/*
 * Runs one HTTPS POST at a time by driving a libcurl easy handle through a multi handle on the
 * calling thread. A request goes in two phases, each with its own deadline: post_json drives the
 * transfer until the final header block is in, then Reply::read_body drives the same transfer to
 * its end. The callbacks and both phases share one State on the heap, whose address stays the same
 * when the client is moved. A transfer number ties a Reply to its request, so a Reply left from an
 * earlier request cannot touch a newer one.
 */
#include "desktop-shell/shared-signin/src/net/signin_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "core/url/url.h"
#include "platform/fatal_stop.h"

namespace signin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kUserAgent = "OrvikDesktop-Signin/0.1.0";
constexpr std::chrono::milliseconds kConnectTimeout{4000};
constexpr std::chrono::milliseconds kReplyTimeout{8000};
constexpr std::chrono::milliseconds kBodyTimeout{8000};
constexpr std::chrono::milliseconds kDefaultPhaseTimeout{30000};
constexpr long kMaxRedirects = 10;
constexpr std::chrono::milliseconds kMaxPollWait{200};

// Clients may be built on several threads; call_once makes the others wait until the global set-up
// has finished.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Folds ASCII letters only, whatever the locale. Header names may come in any case, so "Location:"
// has to match the prefix "location:".
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(a) == lower(b);
         });
}

// The status code of a status line "HTTP/1.1 307 Temporary Redirect"; 0 when it has none.
long status_of_line(std::string_view line) {
  // In "HTTP/1.1 307 Temporary Redirect" the space is at 8, and the digits at 9 to 11 build 3, 30,
  // 307. A line shorter than 12 characters with that space has no full code.
  const auto space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) {
    return 0;
  }
  long code = 0;
  for (std::size_t at = space + 1; at < space + 4; ++at) {
    if (line[at] < '0' || line[at] > '9') {
      return 0;
    }
    code = code * 10 + (line[at] - '0');
  }
  return code;
}

// Header lines reach the callback with their line ending, which must not become part of a
// Location.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// Refusing CR and LF keeps a value from starting a header line of its own. The comparison is made
// on an unsigned byte, so bytes from 0x80 up pass even where char is signed.
bool is_sendable_header_value(std::string_view value) {
  return std::ranges::none_of(value, [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

struct SigninClient::State {
  ClientSettings settings;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;

  // The transfer in progress, if any; `transfer` tells a reply whether it is still its own.
  unsigned long transfer = 0;
  bool attached = false;
  bool final_headers = false;
  // The status and Location of the header block being read.
  long block_status = 0;
  std::string block_location;
  long status = 0;
  // The origin the request was addressed to: its body is never sent anywhere else.
  std::string origin;
  // Empty while the transfer runs; once set it stays until the next post_json resets it, so a
  // transfer that finished during the header phase is still known as finished in read_body.
  std::optional<CURLcode> result;
  std::string request_body;
  curl_slist* request_headers = nullptr;
  std::string reply_body;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  // The easy handle has to leave the multi handle before either is cleaned up. The null checks
  // matter when build obtained only one of the two.
  ~State() {
    end_transfer();
    if (easy != nullptr) {
      curl_easy_cleanup(easy);
    }
    if (multi != nullptr) {
      curl_multi_cleanup(multi);
    }
  }

  // Detaches the transfer; one still running is abandoned and its connection closed.
  void end_transfer() {
    // Detaching comes first because libcurl reads the header list and the body through pointers
    // into this State while the transfer is attached. Calling this again on an ended transfer does
    // nothing.
    if (attached) {
      curl_multi_remove_handle(multi, easy);
      attached = false;
    }
    curl_slist_free_all(request_headers);
    request_headers = nullptr;
    request_body.clear();
    reply_body.clear();
  }

  // Drives the transfer until `reached()` holds, it ends, or `deadline` passes.
  enum class Progress { Reached, Ended, TimedOut };
  template <typename Condition>
  Progress drive(Clock::time_point deadline, Condition reached) {
    for (;;) {
      int running = 0;
      // A failure of the multi handle itself is recorded as the result, so the loop ends at once
      // instead of running on to the deadline.
      if (curl_multi_perform(multi, &running) != CURLM_OK && !result) {
        result = CURLE_FAILED_INIT;
      }
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
          result = message->data.result;
        }
      }
      // The condition is tested before the result: a short reply can deliver its headers and
      // finish in a single pass, and that counts as Reached, not Ended. The deadline comes last,
      // so data that has just arrived still counts.
      if (reached()) {
        return Progress::Reached;
      }
      if (result) {
        return Progress::Ended;
      }
      auto now = Clock::now();
      if (now >= deadline) {
        return Progress::TimedOut;
      }
      // Rounding up keeps a remainder below one millisecond from becoming a zero wait and a busy
      // loop. With 50 ms left the poll waits at most 50 ms, with 5 s left at most 200 ms.
      auto wait =
          std::min(std::chrono::ceil<std::chrono::milliseconds>(deadline - now), kMaxPollWait);
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
  }

  // libcurl calls this once per header line, and a request may bring several blocks: 1xx replies,
  // redirects, then the final reply. Status and Location are collected per block and judged at the
  // blank line that closes it, since only then is it known whether a Location came.
  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<State*>(user);
    const size_t length = size * count;
    std::string_view line(data, length);
    if (state->final_headers) {
      return length;  // trailers
    }
    if (starts_with_ignoring_case(line, "HTTP/")) {
      // The status from the line itself: a proxy's tunnel reply never counts.
      state->block_status = status_of_line(line);
      state->block_location.clear();
    } else if (starts_with_ignoring_case(line, "location:")) {
      state->block_location = std::string(trimmed(line.substr(9)));
    } else if (line == "\r\n" || line == "\n") {
      const long code = state->block_status;
      // 1xx and redirects that will be followed are not the final reply.
      const bool followed = code >= 300 && code < 400 && !state->block_location.empty();
      // Only 307 and 308 repeat the POST with its body; on 301, 302 and 303 libcurl by default
      // goes on with a GET. Returning 0 for a non-empty line makes libcurl fail the transfer,
      // which post_json reports as Unavailable.
      if (followed && (code == 307 || code == 308) && !state->redirect_keeps_origin()) {
        return 0;  // it would send the body elsewhere: the transfer ends here
      }
      // A 3xx without a Location, such as 304, is not followed and therefore counts as the final
      // reply.
      if (code >= 200 && !followed) {
        state->final_headers = true;
        state->status = code;
      }
    }
    return length;
  }

  // Whether the Location of this block, read against the address just asked, lies on the
  // request's own origin.
  bool redirect_keeps_origin() const {
    char* current = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current);
    if (current == nullptr) {
      return false;
    }
    auto base = core::url::parse(current);
    if (!base) {
      return false;
    }
    auto target = core::url::parse(block_location, &*base);
    return target && target->origin() == origin;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<State*>(user);
    state->reply_body.append(data, size * count);
    return size * count;
  }
};

SigninClient::SigninClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The move operations and the destructor are defaulted here, where State is complete; unique_ptr
// needs that to delete it.
SigninClient::SigninClient(SigninClient&& other) noexcept = default;
SigninClient& SigninClient::operator=(SigninClient&& other) noexcept = default;
SigninClient::~SigninClient() = default;

const ClientSettings& SigninClient::settings() const {
  return state_->settings;
}

std::expected<SigninClient, std::string> SigninClient::build(const ClientSettings& settings) {
  init_curl_once();
  // libcurl gets the raw State pointer for its callbacks below, so State must be on the heap
  // before the client that owns it exists. On an early return its destructor frees whatever
  // handles were made.
  auto state = std::make_unique<State>();
  state->settings = settings;
  state->multi = curl_multi_init();
  state->easy = curl_easy_init();
  if (state->multi == nullptr || state->easy == nullptr) {
    return std::unexpected("libcurl gave no handle");
  }
  CURL* easy = state->easy;
  bool ok = curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
            // A redirect never leaves https: request bodies carry tokens.
            curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
            // A proxy's reply to CONNECT is not a reply of the service.
            curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
            // HTTP/1.1 has no header compression, so the bearer token is never indexed.
            curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &State::on_header) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_HEADERDATA, state.get()) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &State::on_body) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, state.get()) == CURLE_OK;
  // Empty and zero settings are skipped, which leaves libcurl's own defaults in force.
  if (ok && !settings.user_agent.empty()) {
    ok = curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.user_agent.c_str()) == CURLE_OK;
  }
  if (ok && settings.connect_timeout.count() > 0) {
    ok = curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                          static_cast<long>(settings.connect_timeout.count())) == CURLE_OK;
  }
  if (!ok) {
    return std::unexpected("libcurl refused a setting");
  }
  return SigninClient(std::move(state));
}

std::expected<Reply, NetError> SigninClient::post_json(std::string_view url,
                                                       std::span<const RequestHeader> headers,
                                                       std::string body) {
  State& state = *state_;
  // Ends a transfer that an earlier Reply may still hold open, since the one easy handle can serve
  // a single request.
  state.end_transfer();
  for (const RequestHeader& header : headers) {
    if (!is_sendable_header_value(header.value)) {
      return std::unexpected(NetError::Unavailable);
    }
  }

  auto append = [&state](const std::string& line) {
    // On failure curl_slist_append returns null and leaves the old list intact, so the old head is
    // kept for end_transfer to free.
    curl_slist* grown = curl_slist_append(state.request_headers, line.c_str());
    if (grown != nullptr) {
      state.request_headers = grown;
    }
    return grown != nullptr;
  };
  // "Expect:" keeps libcurl from waiting for a 100 Continue before larger bodies.
  bool ok = append("Content-Type: application/json") && append("Expect:");
  for (const RequestHeader& header : headers) {
    // libcurl sends "Name;" as a header with an empty value; "Name:" would remove it.
    ok = ok &&
         append(header.value.empty() ? std::string(header.name) + ";"
                                     : std::string(header.name) + ": " + std::string(header.value));
  }
  // CURLOPT_POSTFIELDS does not copy the data, so the body must stay in State, unchanged, until
  // the transfer is detached. The URL is copied by libcurl and may be a local string.
  state.request_body = std::move(body);
  const std::string address(url);
  CURL* easy = state.easy;
  ok = ok && curl_easy_setopt(easy, CURLOPT_URL, address.c_str()) == CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_HTTPHEADER, state.request_headers) == CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                        static_cast<curl_off_t>(state.request_body.size())) == CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_POSTFIELDS, state.request_body.data()) == CURLE_OK;
  if (!ok) {
    state.end_transfer();
    return std::unexpected(NetError::Unavailable);
  }

  auto parsed = core::url::parse(address);
  state.origin = parsed ? parsed->origin() : std::string();
  // Everything the callbacks and drive look at is reset before the handle is attached; a leftover
  // final_headers would make drive report the old status at once.
  state.final_headers = false;
  state.block_status = 0;
  state.block_location.clear();
  state.status = 0;
  state.result.reset();
  if (curl_multi_add_handle(state.multi, easy) != CURLM_OK) {
    state.end_transfer();
    return std::unexpected(NetError::Unavailable);
  }
  state.attached = true;
  const unsigned long transfer = ++state.transfer;

  // One deadline covers connecting, sending, and all redirects up to the final headers.
  const auto deadline = Clock::now() + state.settings.reply_timeout;
  if (state.drive(deadline, [&state] { return state.final_headers; }) != State::Progress::Reached) {
    state.end_transfer();
    return std::unexpected(NetError::Unavailable);
  }
  return Reply(state_.get(), transfer, state.status);
}

// The source loses its state pointer, so its destructor cannot end the transfer that the new Reply
// now owns.
Reply::Reply(Reply&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)),
      transfer_(other.transfer_),
      status_(other.status_) {}

Reply::~Reply() {
  // Once a later post_json has raised the number, this Reply no longer owns the transfer and must
  // leave it running.
  if (state_ != nullptr && state_->transfer == transfer_) {
    state_->end_transfer();
  }
}

// Works once: the state pointer is cleared at the end, and a second call gives Unreadable. Body
// bytes that came in during the header phase are already in reply_body.
std::expected<std::string, BodyFailure> Reply::read_body() {
  if (state_ == nullptr || state_->transfer != transfer_) {
    return std::unexpected(BodyFailure::Unreadable);
  }
  SigninClient::State& state = *state_;
  const auto deadline = Clock::now() + state.settings.body_timeout;
  // The condition is the result itself, so drive returns either Reached or TimedOut here, and
  // TimedOut is the value body starts with.
  auto progress = state.drive(deadline, [&state] { return state.result.has_value(); });
  std::expected<std::string, BodyFailure> body = std::unexpected(BodyFailure::TimedOut);
  if (progress == SigninClient::State::Progress::Reached) {
    if (*state.result == CURLE_OK) {
      // The text has to be moved out before end_transfer clears reply_body.
      body = std::move(state.reply_body);
    } else {
      body = std::unexpected(BodyFailure::Unreadable);
    }
  }
  state.end_transfer();
  state_ = nullptr;
  return body;
}

std::expected<SigninClient, std::string> default_http_client() {
  return SigninClient::build(ClientSettings{
      .user_agent = {},
      .connect_timeout = std::chrono::milliseconds{0},
      .reply_timeout = kDefaultPhaseTimeout,
      .body_timeout = kDefaultPhaseTimeout,
  });
}

SigninClient http_client() {
  auto configured = SigninClient::build(ClientSettings{
      .user_agent = std::string(kUserAgent),
      .connect_timeout = kConnectTimeout,
      .reply_timeout = kReplyTimeout,
      .body_timeout = kBodyTimeout,
  });
  if (configured) {
    return std::move(*configured);
  }
  auto fallback = default_http_client();
  if (fallback) {
    return std::move(*fallback);
  }
  platform::fatal_stop("sign-in: no HTTP client could be built");
}

}  // namespace signin
