/*
 * Checks the parts of the permission decision and then the decision itself. WindowPattern matches
 * window labels, OriginPattern matches the addresses of remote pages, and is_local_origin
 * recognizes the app's own pages. PermissionTables combines these per command: a call is admitted
 * when an allowed entry fits both window and origin and no denied entry does.
 */
#include "framework/permission_table.h"

#include <gtest/gtest.h>

namespace framework {
namespace {

// The pattern has to cover the whole label, and case counts. Only "*" is special and may stand for
// nothing, so "a-*" matches "a-" but not "a", while "?" and brackets are plain characters.
TEST(WindowPatternTest, StarMatchesAnyRunAndEverythingElseItself) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  // The row "a*aab" against "aaaaab" needs the matcher to retry: with an empty star the rest "aab"
  // meets "aaa" and fails, and only a star that takes "aa" leaves "aab" at the end. The last row
  // shows that bytes outside ASCII match as well.
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "mainx", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"a-*", "a-", true},
      {"a-*", "a-xyz", true},
      {"a-*", "a", false},
      {"a-*", "A-x", false},
      {"*", "", true},
      {"*", "anything", true},
      {"*-end", "x-end", true},
      {"*-end", "x-end-", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"a*b*c", "acb", false},
      {"a**", "a", true},
      {"?", "x", false},
      {"[ab]", "a", false},
      {"[ab]", "[ab]", true},
      {"a*aab", "aaaaab", true},
      {"\xd9\x81*", "\xd9\x81\xd8\xa7", true},
  };
  for (const Case& c : cases) {
    const auto pattern = WindowPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << c.pattern;
    EXPECT_EQ(pattern->matches(c.label), c.matches) << c.pattern << " / " << c.label;
  }
  // An empty pattern is an error, although the pattern "*" does match an empty label.
  EXPECT_FALSE(WindowPattern::compile("").has_value());
}

// Compiles the pattern, parses the address and matches the two. If either step fails the test is
// marked as failed, so an EXPECT_FALSE on the result cannot pass just because the pattern or
// address was malformed.
bool origin_matches(std::string_view pattern, std::string_view address) {
  const auto compiled = OriginPattern::compile(pattern);
  EXPECT_TRUE(compiled.has_value()) << pattern << ": " << compiled.error();
  const auto page = core::url::parse(address);
  EXPECT_TRUE(page.has_value()) << address;
  return compiled && page && compiled->matches(*page);
}

TEST(OriginPatternTest, ExactHostMatchesEveryPathQueryAndFragment) {
  EXPECT_TRUE(origin_matches("https://host.example", "https://host.example"));
  EXPECT_TRUE(origin_matches("https://host.example/", "https://host.example/a/b?c=d#e"));
  EXPECT_TRUE(origin_matches("https://host.example/*", "https://u:p@HOST.example/x"));
  EXPECT_FALSE(origin_matches("https://host.example", "https://host.example./"));
  EXPECT_TRUE(origin_matches("https://HOST.Example", "https://host.example/"));
  EXPECT_FALSE(origin_matches("https://host.example", "https://sub.host.example/"));
  EXPECT_FALSE(origin_matches("https://host.example", "http://host.example/"));
  EXPECT_FALSE(origin_matches("https://host.example", "https://host.example.other/"));
}

TEST(OriginPatternTest, StarDotMeansOneOrMoreLabels) {
  EXPECT_TRUE(origin_matches("https://*.d.example", "https://a.d.example/"));
  EXPECT_TRUE(origin_matches("https://*.d.example", "https://x.y.z.d.example/p"));
  EXPECT_FALSE(origin_matches("https://*.d.example", "https://d.example/"));
  // The dot before the domain is part of the match, so a host that merely ends in the same letters
  // is refused.
  EXPECT_FALSE(origin_matches("https://*.d.example", "https://ad.example/"));
  EXPECT_FALSE(origin_matches("https://*.d.example", "https://a.d.example.evil/"));
  EXPECT_FALSE(origin_matches("https://*.d.example", "https://a.xd.example.evil/"));
  // Long enough for a label and the domain, but ending in another name.
  EXPECT_FALSE(origin_matches("https://*.orvik.example", "https://a.orvik-example/"));
  EXPECT_FALSE(origin_matches("https://*.orvik.example", "https://evil.attacker12.io/"));
  // An empty label before the domain.
  EXPECT_FALSE(origin_matches("https://*.orvik.example", "https://a..orvik.example/"));
  EXPECT_FALSE(origin_matches("https://*.orvik.example", "https://..orvik.example/"));
  EXPECT_TRUE(origin_matches("https://*.orvik.example", "https://a.orvik.example/"));
}

TEST(OriginPatternTest, PortsFollowTheDefaultPortRule) {
  // Without a port only the scheme's default port matches; ":443" is that default port.
  EXPECT_FALSE(origin_matches("https://host.example", "https://host.example:8443/"));
  EXPECT_TRUE(origin_matches("https://host.example", "https://host.example:443/"));
  // The rule works in both directions: an explicit 443 in the pattern also matches an address that
  // names no port.
  EXPECT_TRUE(origin_matches("https://host.example:443", "https://host.example/"));
  EXPECT_TRUE(origin_matches("https://host.example:8443", "https://host.example:8443/"));
  EXPECT_FALSE(origin_matches("https://host.example:8443", "https://host.example/"));
  EXPECT_FALSE(origin_matches("https://*.d.example", "https://a.d.example:1/"));
}

TEST(OriginPatternTest, UnsupportedOrBrokenPatternsDoNotCompile) {
  for (const char* pattern :
       {"", "host.example", "https:/host.example", "https://", "https://*", "https://*.",
        "https://a*.example", "https://*.*.example", "https://host.example/path",
        "https://host.example?x", "https://u@host.example", "https://host.example:",
        "https://host.example:x", "https://host.example:70000", "HTTPS://host.example",
        "https://[::1]", "https://(a|b).example", "https://ho st.example", "https://*..example"}) {
    EXPECT_FALSE(OriginPattern::compile(pattern).has_value()) << pattern;
  }
}

TEST(LocalOriginTest, SchemeAndHostMustBothMatch) {
  const auto yes = [](std::string_view address) {
    const auto page = core::url::parse(address);
    // An address that does not parse counts as not local.
    return page && is_local_origin(*page);
  };
  EXPECT_TRUE(yes("app://localhost/index.html"));
  EXPECT_TRUE(yes("APP://localhost/"));
  EXPECT_FALSE(yes("app://localhost.evil/index.html"));
  EXPECT_FALSE(yes("app://other/index.html"));
  // Any explicit port makes the origin foreign here, and so does a missing host in the next case.
  EXPECT_FALSE(yes("app://localhost:1/index.html"));
  EXPECT_FALSE(yes("app:/index.html"));
  EXPECT_FALSE(yes("https://localhost/index.html"));
  EXPECT_FALSE(yes("apps://localhost/"));
}

TEST(PermissionTablesTest, DeniedEntriesWinAndOnlyForTheirWindowsAndOrigins) {
  const auto window = [](std::string_view text) { return *WindowPattern::compile(text); };
  const auto remote = [](std::string_view text) {
    return OriginContext{*OriginPattern::compile(text)};
  };
  PermissionTables tables;
  // Two entries for one command: the same windows are let in from a remote page and from the app's
  // own pages. One fitting entry is enough.
  tables.allowed["cmd"] = {{remote("https://a.example"), {window("w-*")}, {}},
                           {LocalOrigin{}, {window("w-*")}, {}}};
  EXPECT_EQ(tables.admits("cmd", "w-1", "https://a.example/"), Admission::Admitted);
  EXPECT_EQ(tables.admits("cmd", "w-2", "app://localhost/"), Admission::Admitted);
  EXPECT_EQ(tables.admits("cmd", "v-1", "https://a.example/"), Admission::Refused);
  // A command without an entry is refused, so nothing is admitted by default.
  EXPECT_EQ(tables.admits("other", "w-1", "https://a.example/"), Admission::Refused);

  // The allowed entries stay in place and still fit "w-1", yet the denial wins. It reaches no
  // further than its own window and origin: "w-2" on the same page and "w-1" on a local page
  // remain admitted.
  tables.denied["cmd"] = {{remote("https://a.example"), {window("w-1")}, {}}};
  EXPECT_EQ(tables.admits("cmd", "w-1", "https://a.example/"), Admission::Refused);
  EXPECT_EQ(tables.admits("cmd", "w-2", "https://a.example/"), Admission::Admitted);
  EXPECT_EQ(tables.admits("cmd", "w-1", "app://localhost/"), Admission::Admitted);
}

}  // namespace
}  // namespace framework
