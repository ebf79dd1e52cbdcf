// The sign-in exchanges against the stand-in service (service.js) inside tests/env/testenv.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop-shell/shared-signin/src/net/exchanges.h"
#include "desktop-shell/shared-signin/src/net/read_reply.h"
#include "tests/support/scratch_dir.h"

namespace signin {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using std::chrono::milliseconds;

// One request as it arrived on the wire.
struct WireRequest {
  std::string request_line;
  // Whole lines in order of arrival, with the case of the name and the blanks of the value
  // untouched, so that tests can compare exact spelling.
  std::vector<std::string> header_lines;
  // As many bytes as Content-Length announced, or empty when the request had no such header.
  std::string body;

  // Names come back in lower case and sorted, with repeats kept, so comparing the whole list
  // catches an unexpected header as well as one sent twice.
  std::vector<std::string> header_names() const {
    std::vector<std::string> names;
    for (const auto& line : header_lines) {
      std::string name = line.substr(0, line.find(':'));
      std::ranges::transform(name, name.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      });
      names.push_back(name);
    }
    std::ranges::sort(names);
    return names;
  }
  // Returns the first matching line complete with its name. Only the name from the wire is folded
  // to lower case, so the argument must already be lower case or nothing matches.
  std::optional<std::string> header_line(std::string_view lower_name) const {
    for (const auto& line : header_lines) {
      std::string name = line.substr(0, line.find(':'));
      std::ranges::transform(name, name.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      });
      if (name == lower_name) {
        return line;
      }
    }
    return std::nullopt;
  }
};

// An unset variable gives an empty path, which Service::SetUp turns into a test failure.
fs::path testenv_dir() {
  const char* dir = std::getenv("TESTENV_DIR");
  return dir != nullptr ? fs::path(dir) : fs::path();
}

// A file that cannot be opened reads as an empty string. Tests rely on this: when the service has
// recorded nothing, received() yields an empty list and not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits the recorded bytes into requests (bodies framed by Content-Length).
std::vector<WireRequest> parse_wire(const std::string& raw) {
  std::vector<WireRequest> requests;
  size_t pos = 0;
  while (pos < raw.size()) {
    size_t head_end = raw.find("\r\n\r\n", pos);
    // Leftover bytes without a blank line fail the test but do not abort it; the requests parsed
    // so far are still returned.
    if (head_end == std::string::npos) {
      ADD_FAILURE() << "incomplete request head on the wire";
      break;
    }
    WireRequest request;
    std::string head = raw.substr(pos, head_end - pos);
    size_t line_start = 0;
    bool first = true;
    size_t content_length = 0;
    // The head excludes its final CRLF, so the last line ends at head.size(). For "GET /
    // HTTP/1.1\r\nHost: a" (23 bytes) the lines end at 14 and 23, and line_start moves from 0 to
    // 16 to 25, which ends the loop.
    while (line_start <= head.size()) {
      size_t line_end = head.find("\r\n", line_start);
      if (line_end == std::string::npos) {
        line_end = head.size();
      }
      std::string line = head.substr(line_start, line_end - line_start);
      if (first) {
        request.request_line = line;
        first = false;
      } else {
        request.header_lines.push_back(line);
        // The match is case-sensitive and 16 is the length of the prefix with its blank. Without
        // this header the length stays 0, and the next request is taken to start right after the
        // blank line.
        if (line.starts_with("Content-Length: ")) {
          content_length = std::stoul(line.substr(16));
        }
      }
      line_start = line_end + 2;
    }
    pos = head_end + 4;
    // substr stops at the end of the data, so a body cut short is returned as far as it goes; pos
    // then passes raw.size() and the outer loop ends.
    request.body = raw.substr(pos, content_length);
    pos += content_length;
    requests.push_back(std::move(request));
  }
  return requests;
}

// Connects a test to the running service through files in the test environment directory:
// scenario.json tells it what to answer on each path, and the wire files hold the bytes it
// received. A test calls serve() or a helper built on it, runs an exchange, then inspects
// received().
class Service : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure leaves SetUp here, so the removals below do not run on names relative to the
    // current directory.
    ASSERT_FALSE(testenv_dir().empty()) << "run inside tests/env/testenv";
    // Records pile up across requests, so each test starts by deleting them; removing a file that
    // does not exist is not an error.
    fs::remove(testenv_dir() / "wire-https.raw");
    fs::remove(testenv_dir() / "wire-http.raw");
    scenario_ = json::object();
    write_scenario();
  }

  // The reply the service gives on `path`.
  void serve(const std::string& path, json entry) {
    // Replaces the entry for this path and leaves the others, so a test can change one reply
    // between requests.
    scenario_[path] = std::move(entry);
    write_scenario();
  }
  // The body goes out as given and need not be JSON, whatever the content type says.
  void serve_json(const std::string& path, const std::string& body, int status = 200) {
    serve(
        path,
        {{"status", status}, {"headers", {{"Content-Type", "application/json"}}}, {"body", body}});
  }

  // A chain of `hops` 307 redirects from the ticket address, then a ticket.
  void serve_redirect_chain(int hops) {
    // With 2 hops the ticket address points to /hop/1, that to /hop/2, and /hop/2 gives the
    // ticket, so a client that follows everything sends hops + 1 requests.
    std::string from = "/api/sso/ticket";
    for (int hop = 1; hop <= hops; ++hop) {
      std::string to = "/hop/" + std::to_string(hop);
      serve(from, {{"status", 307}, {"headers", {{"Location", to}}}, {"body", "moved"}});
      from = to;
    }
    serve(from, {{"status", 200}, {"body", R"({"ticket":"0123456789abcdef"})"}});
  }

  // Parses the whole record anew on each call, so the result covers everything since the file was
  // last removed, not just the latest exchange.
  static std::vector<WireRequest> received(const char* file = "wire-https.raw") {
    return parse_wire(read_file(testenv_dir() / file));
  }

 private:
  void write_scenario() {
    const fs::path target = testenv_dir() / "scenario.json";
    const fs::path temporary = testenv_dir() / "scenario.json.new";
    // The stream is closed at the end of this statement, before the rename. Renaming within one
    // directory replaces the target in one step, so the service reads either the old scenario or
    // the new one and no half-written file. dump() throws on text that is not UTF-8, so such a
    // body has to be given as bodyBase64.
    std::ofstream(temporary, std::ios::binary) << scenario_.dump();
    fs::rename(temporary, target);
  }
  json scenario_;
};

using Wire = Service;

struct WireCase {
  std::string name;
  std::function<void(SigninClient&)> call;
  std::string request_line;
  std::string body;
  // Empty when the request must carry no Authorization header at all.
  std::optional<std::string> authorization_line;
};

TEST_F(Wire, EachExchangeSendsExactlyItsRequest) {
  // Bodies are compared byte for byte, so member order and escaping count: quote, backslash and
  // control characters are escaped, while the slash and the two-byte letter stay as they are.
  // Tokens are not trimmed, which is why " access-2 " leaves two blanks after "Bearer".
  const std::vector<WireCase> cases = {
      {"issue_ticket", [](SigninClient& c) { (void)issue_ticket(c, "access-1"); },
       "POST /api/sso/ticket HTTP/1.1", R"({"panel":"vesk-desktop"})",
       "Authorization: Bearer access-1"},
      {"issue_ticket keeps blanks", [](SigninClient& c) { (void)issue_ticket(c, " access-2 "); },
       "POST /api/sso/ticket HTTP/1.1", R"({"panel":"vesk-desktop"})",
       "Authorization: Bearer  access-2 "},
      {"issue_ticket with tab", [](SigninClient& c) { (void)issue_ticket(c, "a\tb"); },
       "POST /api/sso/ticket HTTP/1.1", R"({"panel":"vesk-desktop"})",
       "Authorization: Bearer a\tb"},
      {"open_client_session escapes",
       [](SigninClient& c) { (void)open_client_session(c, " t\"\\\x01\xC3\xA9/ "); },
       "POST /api/sso/client-session HTTP/1.1", "{\"ticket\":\" t\\\"\\\\\\u0001\xC3\xA9/ \"}",
       std::nullopt},
      {"refresh_session", [](SigninClient& c) { (void)refresh_session(c, "refresh-1"); },
       "POST /api/auth/refresh HTTP/1.1", R"({"refreshToken":"refresh-1"})", std::nullopt},
      {"logout_everywhere", [](SigninClient& c) { logout_everywhere(c, "refresh-2"); },
       "POST /api/auth/logout HTTP/1.1", R"({"everywhere":true,"refreshToken":"refresh-2"})",
       std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // Runs again for each case to drop the previous record; otherwise the check for exactly one
    // request would fail from the second case on. It also leaves the scenario empty, and the calls
    // discard their results, since only what was sent matters here.
    SetUp();
    SigninClient client = http_client();
    test.call(client);
    auto requests = received();
    ASSERT_EQ(requests.size(), 1u);
    const WireRequest& request = requests[0];
    EXPECT_EQ(request.request_line, test.request_line);
    EXPECT_EQ(request.body, test.body);
    EXPECT_EQ(request.header_line("host"), "Host: panel.orvik.example");
    EXPECT_EQ(request.header_line("user-agent"), "User-Agent: OrvikDesktop-Signin/0.1.0");
    EXPECT_EQ(request.header_line("accept"), "Accept: */*");
    EXPECT_EQ(request.header_line("content-type"), "Content-Type: application/json");
    // Counts bytes, not characters: {"refreshToken":"refresh-1"} gives 28, and the accented letter
    // in the escaping case counts as two.
    EXPECT_EQ(request.header_line("content-length"),
              "Content-Length: " + std::to_string(test.body.size()));
    EXPECT_EQ(request.header_line("authorization"), test.authorization_line);
    std::vector<std::string> expected_names = {"accept", "content-length", "content-type", "host",
                                               "user-agent"};
    if (test.authorization_line) {
      expected_names.push_back("authorization");
    }
    // authorization was appended at the end but belongs right after accept, and header_names()
    // returns its list sorted.
    std::ranges::sort(expected_names);
    EXPECT_EQ(request.header_names(), expected_names);
  }
}

TEST_F(Wire, TokenThatCannotFormAHeaderSendsNothing) {
  // Line breaks, NUL, other control characters and DEL cannot stand in a header value; a tab can,
  // as the exchange cases above show. The length 3 keeps the NUL and the letter after it in the
  // third token.
  const std::vector<std::string> tokens = {"tok\n",   "tok\r",   std::string("t\0k", 3),
                                           "\x01tok", "tok\x1f", "tok\x7f"};
  for (const std::string& token : tokens) {
    SCOPED_TRACE(testing::PrintToString(token));
    SigninClient client = http_client();
    EXPECT_EQ(issue_ticket(client, token).error(), NetError::Unavailable);
    // The record is not cleared between tokens, so a request sent for an earlier one would still
    // be seen here.
    EXPECT_TRUE(received().empty());
  }
}

TEST_F(Wire, DefaultClientSendsNoUserAgentOfItsOwn) {
  serve_json("/api/sso/ticket", R"({"ticket":"0123456789abcdef"})");
  auto client = default_http_client();
  // Creating this client can fail, so the result is checked before it is dereferenced.
  ASSERT_TRUE(client);
  EXPECT_EQ(issue_ticket(*client, "a").value(), "0123456789abcdef");
  auto requests = received();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header_line("user-agent"), std::nullopt);
  EXPECT_EQ(requests[0].header_line("authorization"), "Authorization: Bearer a");
}

// Runs the two exchanges in the order a real sign-in needs: the access token buys a ticket, and
// the ticket opens the session. Members the client does not know, such as "name" and "extra", must
// not make the reply invalid.
TEST_F(Service, MintFlowOnOneClient) {
  serve_json("/api/sso/ticket", R"({"ticket":"ticket-0123456789"})");
  serve_json("/api/sso/client-session",
             R"({"user":{"id":"u-1","name":"x"},"token":"t","refreshToken":"r-1","extra":1})");
  SigninClient client = http_client();
  auto ticket = issue_ticket(client, "access");
  ASSERT_TRUE(ticket);
  EXPECT_EQ(*ticket, "ticket-0123456789");
  auto session = open_client_session(client, *ticket);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->user_id, "u-1");
  EXPECT_EQ(session->token, "t");
  EXPECT_EQ(session->refresh_token, "r-1");
  auto requests = received();
  ASSERT_EQ(requests.size(), 2u);
  // Shows that the ticket from the first reply is the one sent in the second request.
  EXPECT_EQ(requests[1].body, R"({"ticket":"ticket-0123456789"})");
}

TEST_F(Service, StatusClasses) {
  const std::string good = R"({"ticket":"0123456789abcdef"})";
  // A 2xx status counts as success only if the body holds a ticket, so the empty 204 is a bad
  // reply. 401 and 403 are refusals. The other statuses are unavailable even when their body holds
  // a good ticket.
  const std::vector<std::pair<int, std::optional<NetError>>> cases = {
      {200, std::nullopt},          {201, std::nullopt},          {299, std::nullopt},
      {204, NetError::BadReply},    {401, NetError::Refused},     {403, NetError::Refused},
      {400, NetError::Unavailable}, {402, NetError::Unavailable}, {404, NetError::Unavailable},
      {500, NetError::Unavailable}, {503, NetError::Unavailable}, {304, NetError::Unavailable},
      {300, NetError::Unavailable},
  };
  SigninClient client = http_client();  // one client: a reply left unread must not spoil the next
  for (const auto& [status, expected] : cases) {
    SCOPED_TRACE(status);
    // HTTP allows no body on 204 and 304, so these two are served empty.
    serve_json("/api/sso/ticket", status == 204 || status == 304 ? "" : good, status);
    auto ticket = issue_ticket(client, "access");
    if (expected) {
      ASSERT_FALSE(ticket);
      EXPECT_EQ(ticket.error(), *expected);
    } else {
      // The fallback text makes an unexpected error show up as a plain mismatch, without reading a
      // value that is not there.
      EXPECT_EQ(ticket.value_or("failed"), "0123456789abcdef");
    }
  }
}

TEST_F(Service, ReadReplyParsesAnyJsonValue) {
  // The body must be exactly one JSON value with nothing but white space around it. An empty
  // optional means a bad reply, whereas json(nullptr) is a successful null. The explicit lengths
  // keep the NUL bytes in the last two rows, which must not be taken as the end of the text.
  const std::vector<std::pair<std::string, std::optional<json>>> cases = {
      {"null", json(nullptr)},
      {"[1,2]", json::array({1, 2})},
      {" {\"a\":\"\xC3\xA9\"} \n", json{{"a", "\xC3\xA9"}}},
      {"\"text\"", json("text")},
      {"17", json(17)},
      {"", std::nullopt},
      {"{", std::nullopt},
      {"{} {}", std::nullopt},
      {"ticket=abc", std::nullopt},
      {std::string("{}\0{}", 5), std::nullopt},
      {std::string("17\0", 3), std::nullopt},
  };
  SigninClient client = http_client();
  for (const auto& [body, expected] : cases) {
    SCOPED_TRACE(body);
    // Served as text/plain to show that parsing does not depend on the content type.
    serve("/probe",
          {{"status", 200}, {"headers", {{"Content-Type", "text/plain"}}}, {"body", body}});
    auto reply = client.post_json(std::string(SIGNIN_ORIGIN) + "/probe", {}, "{}");
    ASSERT_TRUE(reply);
    auto value = read_reply(std::move(*reply));
    if (expected) {
      EXPECT_EQ(value.value_or(json("failed")), *expected);
    } else {
      ASSERT_FALSE(value);
      EXPECT_EQ(value.error(), NetError::BadReply);
    }
  }
  // A string that is not UTF-8 ("\xFF" in quotes) is not JSON.
  serve("/probe", {{"status", 200}, {"bodyBase64", "Iv8i"}});
  auto reply = client.post_json(std::string(SIGNIN_ORIGIN) + "/probe", {}, "{}");
  ASSERT_TRUE(reply);
  EXPECT_EQ(read_reply(std::move(*reply)).error(), NetError::BadReply);
}

TEST_F(Service, TicketMemberRules) {
  // A ticket must be a string of at least 16 bytes in the top-level object. Bytes are counted, not
  // characters: eight two-byte letters make 16 and pass, while 0123456789abcde has 15 and fails.
  // Blanks count and are kept. The long number fails because values are not converted to strings.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {R"({"ticket":"0123456789abcdef"})", "0123456789abcdef"},
      {R"({"ticket":" 123456789abcde "})", " 123456789abcde "},
      {"{\"ticket\":\"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\"}",
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},  // 8 characters, 16
                                                                             // bytes
      {R"({"ticket":"0123456789abcde"})", std::nullopt},
      {R"({"ticket":1234567890123456789})", std::nullopt},
      {R"({"ticket":null})", std::nullopt},
      {R"({"tickets":"0123456789abcdef"})", std::nullopt},
      {R"(["0123456789abcdef"])", std::nullopt},
      {"null", std::nullopt},
      {R"("0123456789abcdef")", std::nullopt},
  };
  SigninClient client = http_client();
  for (const auto& [body, expected] : cases) {
    SCOPED_TRACE(body);
    serve_json("/api/sso/ticket", body);
    auto ticket = issue_ticket(client, "access");
    if (expected) {
      EXPECT_EQ(ticket.value_or("failed"), *expected);
    } else {
      ASSERT_FALSE(ticket);
      EXPECT_EQ(ticket.error(), NetError::BadReply);
    }
  }
}

TEST_F(Service, ClientSessionMemberRules) {
  // user.id must be a non-empty string. token and refreshToken must be present as strings but may
  // be empty.
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"user":{"id":"u"},"token":"t","refreshToken":"r"})", true},
      {R"({"user":{"id":"u"},"token":"","refreshToken":""})", true},
      {R"({"user":{"id":""},"token":"t","refreshToken":"r"})", false},
      {R"({"user":{"id":7},"token":"t","refreshToken":"r"})", false},
      {R"({"user":{},"token":"t","refreshToken":"r"})", false},
      {R"({"user":"u","token":"t","refreshToken":"r"})", false},
      {R"({"token":"t","refreshToken":"r"})", false},
      {R"({"user":{"id":"u"},"refreshToken":"r"})", false},
      {R"({"user":{"id":"u"},"token":1,"refreshToken":"r"})", false},
      {R"({"user":{"id":"u"},"token":"t"})", false},
      {R"({"user":{"id":"u"},"token":"t","refreshToken":null})", false},
      {R"([{"user":{"id":"u"},"token":"t","refreshToken":"r"}])", false},
      {"null", false},
  };
  SigninClient client = http_client();
  for (const auto& [body, valid] : cases) {
    SCOPED_TRACE(body);
    serve_json("/api/sso/client-session", body);
    auto session = open_client_session(client, "ticket");
    if (valid) {
      ASSERT_TRUE(session);
      // The expected values are read back from the served body, so the table needs no more than a
      // flag for validity.
      auto expected = json::parse(body);
      EXPECT_EQ(session->user_id, expected["user"]["id"]);
      EXPECT_EQ(session->token, expected["token"]);
      EXPECT_EQ(session->refresh_token, expected["refreshToken"]);
    } else {
      ASSERT_FALSE(session);
      EXPECT_EQ(session.error(), NetError::BadReply);
    }
  }
}

TEST_F(Service, RefreshMemberRules) {
  // Both members must be strings, and empty ones are accepted. The reply's token member ends up as
  // access_token in the result.
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"token":"a","refreshToken":"r"})", true},
      {R"({"token":"","refreshToken":""})", true},
      {R"({"refreshToken":"r"})", false},
      {R"({"token":"a"})", false},
      {R"({"token":"a","refreshToken":5})", false},
      {R"({"token":["a"],"refreshToken":"r"})", false},
      {"[]", false},
      {"null", false},
  };
  SigninClient client = http_client();
  for (const auto& [body, valid] : cases) {
    SCOPED_TRACE(body);
    serve_json("/api/auth/refresh", body);
    auto refreshed = refresh_session(client, "refresh");
    if (valid) {
      ASSERT_TRUE(refreshed);
      auto expected = json::parse(body);
      EXPECT_EQ(refreshed->access_token, expected["token"]);
      EXPECT_EQ(refreshed->refresh_token, expected["refreshToken"]);
    } else {
      ASSERT_FALSE(refreshed);
      EXPECT_EQ(refreshed.error(), NetError::BadReply);
    }
  }
}

TEST_F(Service, RefusalsAndFailuresOfEachExchange) {
  SigninClient client = http_client();
  for (int status : {401, 403, 500}) {
    SCOPED_TRACE(status);
    const NetError expected = status == 500 ? NetError::Unavailable : NetError::Refused;
    // An empty object would be a bad reply with status 200, so getting Refused or Unavailable here
    // shows that the status is judged before the body.
    serve_json("/api/sso/client-session", "{}", status);
    serve_json("/api/auth/refresh", "{}", status);
    EXPECT_EQ(open_client_session(client, "t").error(), expected);
    EXPECT_EQ(refresh_session(client, "r").error(), expected);
  }
}

TEST_F(Service, LogoutIgnoresTheReply) {
  SigninClient client = http_client();
  for (int status : {200, 401, 500}) {
    serve_json("/api/auth/logout", "not json", status);
    logout_everywhere(client, "r");
  }
  // logout_everywhere returns nothing to check, so the test counts requests: one for each status,
  // even after a refusal or a body that is not JSON.
  EXPECT_EQ(received().size(), 3u);
}

TEST_F(Service, RedirectsFollowedUpToTen) {
  serve_redirect_chain(10);
  SigninClient client = http_client();
  EXPECT_EQ(issue_ticket(client, "access").value_or("failed"), "0123456789abcdef");
  auto requests = received();
  // Ten redirects make eleven requests: the first to the ticket address, then /hop/1 to /hop/10. A
  // 307 keeps method and body, so the last request still posts the original JSON.
  ASSERT_EQ(requests.size(), 11u);
  EXPECT_EQ(requests.back().request_line, "POST /hop/10 HTTP/1.1");
  EXPECT_EQ(requests.back().body, R"({"panel":"vesk-desktop"})");
}

TEST_F(Service, ElevenRedirectsAreUnavailable) {
  serve_redirect_chain(11);
  SigninClient client = http_client();
  auto ticket = issue_ticket(client, "access");
  ASSERT_FALSE(ticket);
  EXPECT_EQ(ticket.error(), NetError::Unavailable);
  // The eleventh reply is one redirect too many, so /hop/11 is not requested and its ticket is
  // never seen.
  EXPECT_EQ(received().size(), 11u);
}

// A request body holds a token or a ticket: a 307 or 308 that would send it to another origin
// ends the exchange; a redirect that turns the request into a GET without a body is followed,
// without the bearer token.
TEST_F(Service, BodyAndBearerTokenStayWithTheirOrigin) {
  struct Case {
    int status;
    std::string location;
    bool followed;
    // Has a meaning only for a redirect that is followed: true expects the same POST with its
    // bearer token, false a bare GET.
    bool keeps_body;
  };
  // A different port makes a different origin just as a different host does, and a location
  // starting with // keeps the scheme but changes the host. 302 and 303 turn the POST into a GET,
  // so they may cross to the other host.
  const Case cases[] = {
      {307, "https://www.orvik.example/elsewhere", false, false},
      {308, "https://www.orvik.example/elsewhere", false, false},
      {307, "https://panel.orvik.example:8443/elsewhere", false, false},
      {307, "//www.orvik.example/elsewhere", false, false},
      {303, "https://www.orvik.example/elsewhere", true, false},
      {302, "https://www.orvik.example/elsewhere", true, false},
      {307, "/elsewhere", true, true},
      {308, "https://panel.orvik.example/elsewhere", true, true},
  };
  serve_json("/elsewhere", R"({"ticket":"0123456789abcdef"})");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.location);
    // Removes only the record. Calling SetUp() here would also wipe the scenario, including the
    // /elsewhere reply set before the loop.
    fs::remove(testenv_dir() / "wire-https.raw");
    serve("/api/sso/ticket",
          {{"status", c.status}, {"headers", {{"Location", c.location}}}, {"body", ""}});
    SigninClient client = http_client();
    auto ticket = issue_ticket(client, "access-secret");
    auto requests = received();
    if (!c.followed) {
      ASSERT_FALSE(ticket);
      EXPECT_EQ(ticket.error(), NetError::Unavailable);
      // The single request is the original one; nothing went to the redirect target.
      EXPECT_EQ(requests.size(), 1u);
      continue;
    }
    EXPECT_EQ(ticket.value_or("failed"), "0123456789abcdef");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header_line("authorization"), "Authorization: Bearer access-secret");
    if (c.keeps_body) {
      // The blank after the path makes the check cover the whole path and not just its beginning.
      EXPECT_TRUE(requests[1].request_line.starts_with("POST /elsewhere "));
      EXPECT_EQ(requests[1].body, R"({"panel":"vesk-desktop"})");
      EXPECT_EQ(requests[1].header_line("authorization"), "Authorization: Bearer access-secret");
    } else {
      EXPECT_TRUE(requests[1].request_line.starts_with("GET /elsewhere "));
      EXPECT_EQ(requests[1].header_line("host"), "Host: www.orvik.example");
      EXPECT_EQ(requests[1].body, "");
      EXPECT_EQ(requests[1].header_line("authorization"), std::nullopt);
    }
  }
}

// Through a proxy from the environment: a redirect that needs a new connection (a new tunnel)
// still ends at the service's own reply, never at the proxy's reply to CONNECT.
class Proxy : public Service {
 protected:
  void SetUp() override {
    Service::SetUp();
    // A static local runs this once per process, so the tests share one proxy. A failed start is
    // remembered too, and later tests then fail at once without trying again.
    static const bool started = [] {
      const std::string command =
          std::string("node '") + CONNECT_PROXY_SCRIPT + "' >/dev/null 2>&1 &";
      // The shell puts node in the background and returns immediately, so a zero status does not
      // mean the proxy is listening. The loop below waits for its ready file, up to 200 times 25
      // ms, or 5 seconds.
      if (std::system(command.c_str()) != 0) {
        return false;
      }
      for (int wait = 0; wait < 200; ++wait) {
        if (fs::exists(testenv_dir() / "proxy-ready")) {
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      return false;
    }();
    ASSERT_TRUE(started) << "the proxy did not start";
    // The proxy outlives a single test, so its log has to be cleared for each one.
    fs::remove(testenv_dir() / "proxy.log");
  }
  // One host:port line per CONNECT, in order, or an empty string when no tunnel was requested
  // since the log was removed.
  static std::string tunnels() { return read_file(testenv_dir() / "proxy.log"); }

  // As a member it is constructed before SetUp and lasts as long as the fixture, so the variable
  // is in place when a test creates its client.
  test_support::ScopedEnv proxy_{"https_proxy", "http://127.0.0.1:3128"};
};

TEST_F(Proxy, RedirectsThatNeedANewTunnelEndAtTheServicesReply) {
  struct Case {
    int status;
    std::string location;
    json headers;
    std::string expected_tunnels;
  };
  // Two ways to force a second tunnel: the first case moves to another host, the second stays on
  // the same host but closes the connection after the redirect.
  const Case cases[] = {
      {303, "https://www.orvik.example/elsewhere", json::object(),
       "panel.orvik.example:443\nwww.orvik.example:443\n"},
      {307,
       "https://panel.orvik.example/elsewhere",
       {{"Connection", "close"}},
       "panel.orvik.example:443\npanel.orvik.example:443\n"},
  };
  serve_json("/elsewhere", R"({"ticket":"0123456789abcdef"})");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.location);
    fs::remove(testenv_dir() / "proxy.log");
    // The cases are const, so Location is added to a copy.
    json headers = c.headers;
    headers["Location"] = c.location;
    serve("/api/sso/ticket", {{"status", c.status}, {"headers", headers}, {"body", ""}});
    SigninClient client = http_client();
    EXPECT_EQ(issue_ticket(client, "access").value_or("failed"), "0123456789abcdef");
    EXPECT_EQ(tunnels(), c.expected_tunnels);
  }
}

TEST_F(Proxy, A307ToAnotherHostSendsItNothing) {
  serve("/api/sso/ticket", {{"status", 307},
                            {"headers", {{"Location", "https://www.orvik.example/elsewhere"}}},
                            {"body", ""}});
  SigninClient client = http_client();
  auto ticket = issue_ticket(client, "access");
  ASSERT_FALSE(ticket);
  EXPECT_EQ(ticket.error(), NetError::Unavailable);
  // Checked besides the request count because a tunnel opened to the other host without a request
  // inside would appear only in the proxy's log.
  EXPECT_EQ(tunnels(), "panel.orvik.example:443\n");
  EXPECT_EQ(received().size(), 1u);
}

TEST_F(Service, RedirectNeverLeavesHttps) {
  serve("/api/auth/refresh",
        {{"status", 307},
         {"headers", {{"Location", "http://panel.orvik.example/api/auth/refresh"}}},
         {"body", ""}});
  SigninClient client = http_client();
  auto refreshed = refresh_session(client, "secret-refresh-token");
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error(), NetError::Unavailable);
  // The plain HTTP record must stay empty: the target has the same host and path, so the scheme
  // alone is what rules this redirect out.
  EXPECT_TRUE(received("wire-http.raw").empty());
}

// Timing cases, each run on its own (see CMakeLists.txt).
using Timeout = Service;

double seconds_since(std::chrono::steady_clock::time_point start) {
  // steady_clock does not jump when the system time is changed, so the measured span stays valid.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(Timeout, HeadersAfterEightSecondsAreUnavailable) {
  serve("/api/sso/ticket",
        {{"status", 200}, {"headerDelayMs", 10000}, {"body", R"({"ticket":"0123456789abcdef"})"}});
  SigninClient client = http_client();
  auto start = std::chrono::steady_clock::now();
  auto ticket = issue_ticket(client, "access");
  const double elapsed = seconds_since(start);
  ASSERT_FALSE(ticket);
  EXPECT_EQ(ticket.error(), NetError::Unavailable);
  EXPECT_GE(elapsed, 7.9);
  // The reply would come after 10 seconds, so an upper limit below that shows the client gave up
  // by itself.
  EXPECT_LT(elapsed, 9.5);
}

TEST_F(Timeout, BodyStalledPastEightSecondsIsBadReply) {
  serve("/api/sso/ticket",
        {{"status", 200}, {"bodyDelayMs", 10000}, {"body", R"({"ticket":"0123456789abcdef"})"}});
  SigninClient client = http_client();
  auto start = std::chrono::steady_clock::now();
  auto ticket = issue_ticket(client, "access");
  const double elapsed = seconds_since(start);
  ASSERT_FALSE(ticket);
  // The headers arrive in time with status 200, so the stalled body counts as a bad reply, unlike
  // late headers, which count as unavailable.
  EXPECT_EQ(ticket.error(), NetError::BadReply);
  EXPECT_GE(elapsed, 7.9);
  EXPECT_LT(elapsed, 9.5);
}

TEST_F(Timeout, HeadersAndBodyEachHaveTheirOwnEightSeconds) {
  serve("/api/sso/ticket", {{"status", 200},
                            {"headerDelayMs", 5000},
                            {"bodyDelayMs", 5000},
                            {"body", R"({"ticket":"0123456789abcdef"})"}});
  SigninClient client = http_client();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(issue_ticket(client, "access").value_or("failed"), "0123456789abcdef");
  // Each wait of 5 seconds is within its own limit, but together they take 10, so one shared limit
  // of 8 seconds would have failed this exchange.
  EXPECT_GE(seconds_since(start), 9.9);
}

TEST_F(Timeout, LogoutWithoutReplyReturnsAfterEightSeconds) {
  serve("/api/auth/logout", {{"status", 200}, {"headerDelayMs", 30000}, {"body", "{}"}});
  SigninClient client = http_client();
  auto start = std::chrono::steady_clock::now();
  logout_everywhere(client, "refresh");
  const double elapsed = seconds_since(start);
  EXPECT_GE(elapsed, 7.9);
  EXPECT_LT(elapsed, 9.5);
  // The request did reach the service; only the answer was missing.
  EXPECT_EQ(received().size(), 1u);
}

// Run with no service listening.
TEST(NoService, ExchangesAreUnavailableAndLogoutReturns) {
  // No fixture is used here, so nothing is written for a service. Four exchanges in a row must
  // finish within 4 seconds in total, which rules out that even one of them waited for the
  // connection limit.
  SigninClient client = http_client();
  auto start = std::chrono::steady_clock::now();
  logout_everywhere(client, "refresh");
  EXPECT_EQ(issue_ticket(client, "access").error(), NetError::Unavailable);
  EXPECT_EQ(open_client_session(client, "ticket").error(), NetError::Unavailable);
  EXPECT_EQ(refresh_session(client, "refresh").error(), NetError::Unavailable);
  EXPECT_LT(seconds_since(start), 4.0);  // a closed port refuses at once
}

// Run against a service that accepts connections and never answers.
TEST(Silent, ConnectionLimitIsFourSecondsTlsIncluded) {
  SigninClient client = http_client();
  auto start = std::chrono::steady_clock::now();
  // The connection is accepted but the TLS handshake gets no answer. The bounds below show that
  // this falls under the 4-second connection limit and not the 8 seconds allowed for a reply.
  EXPECT_EQ(refresh_session(client, "refresh").error(), NetError::Unavailable);
  const double elapsed = seconds_since(start);
  EXPECT_GE(elapsed, 3.9);
  EXPECT_LT(elapsed, 5.5);
}

// Run against a service whose certificate the system store does not trust.
TEST(Untrusted, CertificateFailureIsUnavailableAndSendsNothing) {
  SigninClient client = http_client();
  EXPECT_EQ(issue_ticket(client, "access").error(), NetError::Unavailable);
  logout_everywhere(client, "refresh");
  // Tests for the file itself, as received() could not tell a missing record from an empty one. No
  // SetUp clears old records here, so the run has to start without one.
  EXPECT_FALSE(fs::exists(testenv_dir() / "wire-https.raw"));
}

}  // namespace
}  // namespace signin
