#include "desktop-shell/shared-signin/src/url/handoff_address.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace signin {
namespace {

TEST(NormalizeNextPath, KeepsOnlyTheSameOriginPath) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://panel.orvik.example/app/panel?x=1#top", "/app/panel?x=1#top"},
      {"https://panel.orvik.example", "/"},
      {"https://panel.orvik.example?x=1", "/?x=1"},
      {"https://panel.orvik.example#top", "/#top"},
      {"https://user:pw@panel.orvik.example:8443/a", "/a"},
      {"/app/panel", "/app/panel"},
      {"app/panel", "/panel"},
      {"panel", "/"},
      {"?x=1", "/?x=1"},
      {"#top", "/#top"},
      {"//other/x", "/other/x"},
      {"///x", "/x"},
      {"//", "/"},
      {"/", "/"},
      {"", "/"},
      {"   ", "/"},
      {" \t\n/x \r\n", "/x"},
      {"\xE2\x80\x83/x\xC2\xA0", "/x"},  // EM SPACE and NO-BREAK SPACE are white space too
      {"/a?next=https://panel.orvik.example/c", "/c"},
      {"https://h/a?u=ftp://x/y", "/a?u=ftp://x/y"},  // only the first "://" counts
      {"javascript://%0Aalert(1)", "/"},
      {"https://h/%2F%2Fx", "/%2F%2Fx"},  // nothing decoded
      {"https://h/\xD9\x81\xD8\xA7?q=\xC3\xA9", "/\xD9\x81\xD8\xA7?q=\xC3\xA9"},
      {"https://h//evil.example/x", "/evil.example/x"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(normalize_next_path(input), expected) << testing::PrintToString(input);
  }
}

TEST(PercentEncode, EncodesAllButUnreservedBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/app/panel?x=1#top", "%2Fapp%2Fpanel%3Fx%3D1%23top"},
      {"a b", "a%20b"},
      {"\xC3\xA9", "%C3%A9"},
      {"~-._", "~-._"},
      {"+/=&%", "%2B%2F%3D%26%25"},
      {"", ""},
      {"AZaz09", "AZaz09"},
      {std::string("\0\x7F\xFF", 3), "%00%7F%FF"},
      {"!*'();:@$,[]", "%21%2A%27%28%29%3B%3A%40%24%2C%5B%5D"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(percent_encode(input), expected) << testing::PrintToString(input);
  }
}

TEST(HandoffUrl, CarriesTicketAndNextPathEncoded) {
  const std::string origin(SIGNIN_ORIGIN);
  EXPECT_EQ(origin, "https://panel.orvik.example");
  EXPECT_EQ(handoff_url("Tk-1._~z", "/app/panel"),
            origin + "/api/sso/session?ticket=Tk-1._~z&next=%2Fapp%2Fpanel");
  EXPECT_EQ(handoff_url("a&next=/evil", "/x?y=1&z#f"),
            origin + "/api/sso/session?ticket=a%26next%3D%2Fevil&next=%2Fx%3Fy%3D1%26z%23f");
  // Not normalised: the next path is encoded as given.
  EXPECT_EQ(handoff_url("", "//x"), origin + "/api/sso/session?ticket=&next=%2F%2Fx");
}

}  // namespace
}  // namespace signin
