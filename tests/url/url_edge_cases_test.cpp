// The URL forms the shell's host and origin checks depend on.
#include <gtest/gtest.h>

#include <string>

#include "core/url/url.h"

namespace {

// One row of the table: an input and what each getter must return for it. The members are filled
// by position, so reordering them silently changes the meaning of rows whose types still fit.
struct Case {
  const char* input;
  const char* href;
  const char* host;  // nullptr: no host
  // The scheme's default port also counts as none, so https with :443 or :0443 expects -1, yet
  // http with :443 expects 443.
  int port;          // -1: no port
  // An opaque origin is the text "null", not a null pointer. A blob URL takes the origin of the
  // URL inside it.
  const char* origin;
};

class UrlEdgeCase : public testing::TestWithParam<Case> {};

// Runs once per table row and parses without a base, so each input has to be absolute.
TEST_P(UrlEdgeCase, ParsesAsBrowsersDo) {
  const Case& c = GetParam();
  const auto url = core::url::parse(c.input);
  // Must stop the test here, since the checks below dereference the result. The error text is only
  // read when parsing failed.
  ASSERT_TRUE(url) << c.input << ": " << url.error();
  EXPECT_EQ(url->href(), c.href);
  // The null case needs its own branch because building a std::string_view from a null pointer is
  // undefined.
  if (c.host == nullptr) {
    EXPECT_FALSE(url->host().has_value());
  } else {
    // Compares an optional with a plain value, so a missing host fails even where "" is expected.
    EXPECT_EQ(url->host(), std::string_view(c.host));
  }
  if (c.port < 0) {
    EXPECT_FALSE(url->port().has_value());
  } else {
    EXPECT_EQ(url->port(), c.port);
  }
  EXPECT_EQ(url->origin(), c.origin);
}

// Rows are numbered from 0 in the test names, so inserting one renumbers those after it. In the
// IPv4 rows the last part fills the remaining bytes: 0x7f.1 is 127 and then 1 over three bytes,
// and 2130706433 is 127 * 2^24 + 1. The literal with \xBC is split before "cher" because c is a
// hex digit and would be read into the escape. In the ill-formed rows \xE2\x82 is one truncated
// sequence and gives one U+FFFD, while \xF0\x80 gives two because 80 cannot follow F0.
INSTANTIATE_TEST_SUITE_P(
    Table, UrlEdgeCase,
    testing::Values(
        // Host case folding; the trailing dot is part of the host.
        Case{"HTTPS://Panel.ORVIK.Example/Path", "https://panel.orvik.example/Path",
             "panel.orvik.example", -1, "https://panel.orvik.example"},
        Case{"https://panel.orvik.example./", "https://panel.orvik.example./",
             "panel.orvik.example.", -1, "https://panel.orvik.example."},
        // Userinfo that looks like the panel host: the host is what follows '@'.
        Case{"https://panel.orvik.example@evil.example/",
             "https://panel.orvik.example@evil.example/", "evil.example", -1,
             "https://evil.example"},
        Case{"https://panel.orvik.example:pw@evil.example:8443/x",
             "https://panel.orvik.example:pw@evil.example:8443/x", "evil.example", 8443,
             "https://evil.example:8443"},
        // Default port dropped, others kept.
        Case{"https://panel.orvik.example:443/", "https://panel.orvik.example/",
             "panel.orvik.example", -1, "https://panel.orvik.example"},
        Case{"https://panel.orvik.example:0443/", "https://panel.orvik.example/",
             "panel.orvik.example", -1, "https://panel.orvik.example"},
        Case{"https://panel.orvik.example:8443/", "https://panel.orvik.example:8443/",
             "panel.orvik.example", 8443, "https://panel.orvik.example:8443"},
        Case{"http://panel.orvik.example:443/", "http://panel.orvik.example:443/",
             "panel.orvik.example", 443, "http://panel.orvik.example:443"},
        // IPv4 forms all become dotted decimal.
        Case{"http://0x7f.1/", "http://127.0.0.1/", "127.0.0.1", -1, "http://127.0.0.1"},
        Case{"http://2130706433/", "http://127.0.0.1/", "127.0.0.1", -1, "http://127.0.0.1"},
        Case{"http://0177.0.0.01/", "http://127.0.0.1/", "127.0.0.1", -1, "http://127.0.0.1"},
        Case{"http://127.1./", "http://127.0.0.1/", "127.0.0.1", -1, "http://127.0.0.1"},
        // IPv6 compression and embedded IPv4.
        Case{"http://[0:0:0:0:0:0:0:1]:8080/", "http://[::1]:8080/", "[::1]", 8080,
             "http://[::1]:8080"},
        Case{"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/", "[::ffff:c0a8:1]", -1,
             "http://[::ffff:c0a8:1]"},
        // Non-ASCII hosts become Punycode; percent-encoded host bytes are decoded first.
        Case{"https://B\xC3\xBC"
             "cher.example/",
             "https://xn--bcher-kva.example/", "xn--bcher-kva.example", -1,
             "https://xn--bcher-kva.example"},
        Case{"https://%70anel.orvik.example/", "https://panel.orvik.example/",
             "panel.orvik.example", -1, "https://panel.orvik.example"},
        // Ill-formed UTF-8: each maximal ill-formed subpart becomes one U+FFFD; a real U+FFFD
        // and well-formed letters stay as they are.
        Case{"https://a.example/\xFF?\xE2\x82#\xF0\x80",
             "https://a.example/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD%EF%BF%BD", "a.example", -1,
             "https://a.example"},
        Case{"https://a.example/\xEF\xBF\xBD\xD9\x81\xED\xA0\x80",
             "https://a.example/%EF%BF%BD%D9%81%EF%BF%BD%EF%BF%BD%EF%BF%BD", "a.example", -1,
             "https://a.example"},
        // Leading and trailing blanks go, tabs and newlines inside are removed.
        Case{" \t\n https://panel.orvik.example/a \r\n", "https://panel.orvik.example/a",
             "panel.orvik.example", -1, "https://panel.orvik.example"},
        Case{"https://panel.or\tvik.exa\nmple/", "https://panel.orvik.example/",
             "panel.orvik.example", -1, "https://panel.orvik.example"},
        // Backslashes are slashes in special URLs, and so are extra slashes after the scheme.
        Case{"https:\\\\panel.orvik.example\\a\\b", "https://panel.orvik.example/a/b",
             "panel.orvik.example", -1, "https://panel.orvik.example"},
        Case{"https:///panel.orvik.example/", "https://panel.orvik.example/", "panel.orvik.example",
             -1, "https://panel.orvik.example"},
        Case{"https://panel.orvik.example\\@evil.example/",
             "https://panel.orvik.example/@evil.example/", "panel.orvik.example", -1,
             "https://panel.orvik.example"},
        // Dot segments, also percent-encoded, are resolved.
        Case{"https://panel.orvik.example/a/%2e%2E/b/./c", "https://panel.orvik.example/b/c",
             "panel.orvik.example", -1, "https://panel.orvik.example"},
        // Opaque origins.
        Case{"file:///C|/x", "file:///C:/x", "", -1, "null"},
        Case{"data:text/plain,hi", "data:text/plain,hi", nullptr, -1, "null"},
        Case{"blob:https://panel.orvik.example/id", "blob:https://panel.orvik.example/id", nullptr,
             -1, "https://panel.orvik.example"}));

// Inputs without a scheme, such as "/relative", fail only because no base is passed. Others sit
// just past a limit: port 65536 is one above the largest, 256 does not fit the last IPv4 byte, and
// 1.2.3.4.5 has one part too many.
TEST(UrlParse, RejectsMalformedAbsoluteUrls) {
  for (const char* input :
       {"", "panel.orvik.example", "/relative", "https://", "https://:443/", "https://a b/",
        "https://panel.orvik.example:65536/", "https://panel.orvik.example:8x/",
        "https://1.2.3.256/", "https://1.2.3.4.5/", "https://[::1/", "https://[1:2]/",
        "https://user@/", "https://xn--a.\xC3\x9F/", "https://a\xE2\x80\x8D.example/"}) {
    // EXPECT rather than ASSERT lets the loop go on, and the streamed input tells which one was
    // accepted.
    EXPECT_FALSE(core::url::parse(input)) << input;
  }
}

// The last segment "page" is dropped from /app/page, then ".." removes "app", which leaves /other.
TEST(UrlParse, ResolvesAgainstBase) {
  const auto base = core::url::parse("https://panel.orvik.example/app/page?q#f");
  ASSERT_TRUE(base);
  // The base is passed by pointer into the parsed result, so it has to be checked before this
  // call.
  const auto url = core::url::parse("../other?x=1", &*base);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://panel.orvik.example/other?x=1");
  EXPECT_EQ(url->query(), "x=1");
  // The base has #f, but a fragment is never inherited, even when the reference has none of its
  // own.
  EXPECT_FALSE(url->fragment());
}

TEST(UrlSetQuery, ReplacesOnlyTheQuery) {
  auto url = core::url::parse("https://panel.orvik.example:8443/p?old#frag");
  ASSERT_TRUE(url);
  // The value is given without a leading "?" and gets encoded: the space becomes %20 and the quote
  // %27, while "=" stays.
  url->set_query("a=b c'");
  EXPECT_EQ(url->href(), "https://panel.orvik.example:8443/p?a=b%20c%27#frag");
  // The getter returns the encoded form, without the "?".
  EXPECT_EQ(url->query(), "a=b%20c%27");
  EXPECT_EQ(url->fragment(), "frag");
  EXPECT_EQ(url->path(), "/p");
  // An empty value removes the query entirely, so no bare "?" is left before #frag and query() has
  // no value.
  url->set_query("");
  EXPECT_EQ(url->href(), "https://panel.orvik.example:8443/p#frag");
  EXPECT_FALSE(url->query());
}

}  // namespace
