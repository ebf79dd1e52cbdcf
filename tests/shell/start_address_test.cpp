#include "src/main/start_address.h"

#include <gtest/gtest.h>

#include "build_settings.h"

namespace {

using shell::choose_start_address;
using shell::PANEL_ADDRESS;

const std::string kHost(build_settings::kPanelHost);

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

TEST(PanelAddress, IsTheFixedAddressOnThePanelHost) {
  EXPECT_EQ(PANEL_ADDRESS, "https://" + kHost + "/app/ovel-dwell-pa?standalone=1&sv=1.2.0.3");
  auto panel = core::url::parse(PANEL_ADDRESS);
  ASSERT_TRUE(panel) << panel.error();
  EXPECT_EQ(panel->host(), kHost);
  EXPECT_FALSE(panel->port().has_value());
  EXPECT_EQ(panel->path(), "/app/ovel-dwell-pa");
  EXPECT_EQ(panel->query(), "standalone=1&sv=1.2.0.3");
}

TEST(StartAddress, FirstArgumentOnThePanelHostIsKeptAsTyped) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;  // empty: the panel address
  };
  const std::string own = "https://" + kHost + ":8443/some/path?x=1#frag";
  const std::string capitals = "HTTPS://" + upper(kHost) + "/App";
  const std::string userinfo = "https://user:secret@" + kHost + "/";
  const std::string blanks = "  https://" + kHost + "/padded  ";
  const Case cases[] = {
      {{"orvik-desktop-shell"}, ""},
      {{}, ""},
      {{"orvik-desktop-shell", own}, own},
      {{"orvik-desktop-shell", capitals}, capitals},
      {{"orvik-desktop-shell", userinfo}, userinfo},
      {{"orvik-desktop-shell", blanks}, blanks},
      {{"orvik-desktop-shell", own, "https://other.example/"}, own},
      {{"orvik-desktop-shell", "http://" + kHost + "/"}, ""},
      {{"orvik-desktop-shell", "wss://" + kHost + "/"}, ""},
      {{"orvik-desktop-shell", "https://other.example/"}, ""},
      {{"orvik-desktop-shell", "https://sub." + kHost + "/"}, ""},
      {{"orvik-desktop-shell", "https://" + kHost + "./"}, ""},
      {{"orvik-desktop-shell", "https://" + kHost + ".evil.example/"}, ""},
      {{"orvik-desktop-shell", "word", own}, ""},
      {{"orvik-desktop-shell", "--orvik-signout=" + own}, ""},
      {{"orvik-desktop-shell", "--ORVIK-SIGNOUT"}, ""},
      {{"orvik-desktop-shell", ""}, ""},
      {{"orvik-desktop-shell", "https://"}, ""},
      {{"orvik-desktop-shell", "/app/ovel-dwell-pa"}, ""},
  };
  for (const Case& c : cases) {
    const std::string expected = c.expected.empty() ? std::string(PANEL_ADDRESS) : c.expected;
    EXPECT_EQ(choose_start_address(c.arguments), expected)
        << (c.arguments.size() > 1 ? c.arguments[1] : "(no argument)");
  }
}

TEST(OnPanelHost, ComparesTheParsersFormOfTheHost) {
  EXPECT_TRUE(shell::is_on_panel_host("https://" + upper(kHost)));
  EXPECT_TRUE(shell::is_on_panel_host("https://" + kHost + ":1/?q#f"));
  EXPECT_TRUE(shell::is_on_panel_host("https:" + kHost));  // the parser supplies the "//"
  EXPECT_FALSE(shell::is_on_panel_host("https://[::1]/"));
  EXPECT_FALSE(shell::is_on_panel_host("not a url"));
}

}  // namespace
