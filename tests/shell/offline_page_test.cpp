#include "src/main/offline_page.h"

#include <gtest/gtest.h>

#include "framework/headless/headless_app.h"
#include "src/main/app_title.h"
#include "src/main/setup.h"
#include "src/main/start_address.h"
#include "tests/shell/recording_starter.h"

namespace {

using framework::NavigationCompleted;
using framework::WebErrorStatus;

TEST(OfflinePage, EscapesTheFourHtmlCharactersOnce) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Ovel Dwell", "Ovel Dwell"},
      {"a&b", "a&amp;b"},
      {"<b>\"x\"</b>", "&lt;b&gt;&quot;x&quot;&lt;/b&gt;"},
      {"&amp;", "&amp;amp;"},
      {"&lt;", "&amp;lt;"},
      {"it's", "it's"},
      {"اول دول", "اول دول"},
  };
  for (const auto& [text, escaped] : cases) {
    EXPECT_EQ(shell::escape_html(text), escaped) << text;
  }
}

TEST(OfflinePage, ErrorLineCarriesTheStatusAsASignedNumber) {
  EXPECT_EQ(shell::offline_error_line(13), "کدِ خطا · error 13");
  EXPECT_EQ(shell::offline_error_line(0), "کدِ خطا · error 0");
  EXPECT_EQ(shell::offline_error_line(-2), "کدِ خطا · error -2");
}

TEST(OfflinePage, RetryAddressLiteralCannotEndTheStringOrTheScript) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {shell::PANEL_ADDRESS, ""},  // filled below: only the "&" is escaped
      {"https://p/a</script><script>alert(1)</script>",
       "\"https://p/a\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\""},
      {"https://p/\"+x+\"", "\"https://p/\\u0022+x+\\u0022\""},
      {"https://p/'\\", "\"https://p/\\u0027\\u005c\""},
      {"https://p/\n\r\t", "\"https://p/\\u000a\\u000d\\u0009\""},
      {std::string_view("https://p/\0x", 12), "\"https://p/\\u0000x\""},
      {"https://p/\u2028\u2029", "\"https://p/\\u2028\\u2029\""},
      {"https://p/<!--", "\"https://p/\\u003c!--\""},
      {"https://p/سلام/€", "\"https://p/سلام/€\""},
      {"https://p/\xff", "\"https://p/\uFFFD\""},
      {"https://p/\u0085\x7f", "\"https://p/\\u0085\\u007f\""},
  };
  for (const auto& [address, literal] : cases) {
    if (literal.empty()) {
      std::string expected(shell::PANEL_ADDRESS);
      expected.replace(expected.find('&'), 1, "\\u0026");
      EXPECT_EQ(shell::retry_address_literal(address), "\"" + expected + "\"");
      continue;
    }
    EXPECT_EQ(shell::retry_address_literal(address), literal) << address;
  }
}

TEST(OfflinePage, FillsTitleErrorLineAndRetryAddressIntoTheTemplate) {
  const std::string page = shell::offline_page("<T> & \"q\"", 13, "https://p/x?a=1&b=2");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"fa\" dir=\"rtl\">"));
  EXPECT_NE(page.find("<title>&lt;T&gt; &amp; &quot;q&quot;</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>&lt;T&gt; &amp; &quot;q&quot;</h1>"), std::string::npos);
  EXPECT_NE(page.find("<small>کدِ خطا · error 13</small>"), std::string::npos);
  EXPECT_NE(page.find("var U=\"https://p/x?a=1\\u0026b=2\";"), std::string::npos);
  EXPECT_NE(page.find("document.getElementById(\"r\").onclick=go;"), std::string::npos);
  EXPECT_NE(page.find("setInterval(go,10000);"), std::string::npos);
  EXPECT_NE(page.find("<button id=\"r\">دوباره بکوش · Retry</button>"), std::string::npos);
  EXPECT_NE(page.find("خودمان دوباره می\u200cکوشیم.</p>"), std::string::npos);
  EXPECT_NE(page.find("connection \u2014 we retry every 10 seconds.</p>"), std::string::npos);
  EXPECT_NE(page.find("<div style=\"font-size:44px\">\U0001F4E1</div>"), std::string::npos);
  EXPECT_EQ(page.find("{{"), std::string::npos);
}

TEST(OfflinePage, ValuesHoldingPlaceNamesAreNotFilledAgain) {
  const std::string page = shell::offline_page("{{retry_address}}{{error_line}}", 7, "https://p/");
  EXPECT_NE(page.find("<title>{{retry_address}}{{error_line}}</title>"), std::string::npos);
  EXPECT_NE(page.find("var U=\"https://p/\";"), std::string::npos);
}

class OfflinePageHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    framework::WindowOptions options;
    options.label = "main";
    options.url = "https://p/";
    window_ = *app_.handle().create_window(std::move(options));
  }

  framework::headless::App app_;
  std::optional<framework::Window> window_;
};

TEST_F(OfflinePageHandlerTest, HookTurnsTheEngineErrorPageOffAndShowsThePageOnFailures) {
  shell::OfflinePageHook("Title", "https://p/start")(*window_);
  EXPECT_FALSE(app_.record("main")->builtin_error_page);
  EXPECT_EQ(app_.record("main")->navigation_handler_count, 1);

  app_.complete_navigation("main", {.success = true});
  app_.complete_navigation("main",
                           {.success = false, .status = WebErrorStatus::operation_canceled});
  EXPECT_TRUE(app_.record("main")->shown_html.empty());

  app_.complete_navigation("main", {.success = false, .status = WebErrorStatus::cannot_connect});
  app_.complete_navigation("main", {.success = false, .status = WebErrorStatus::unknown});
  const auto shown = app_.record("main")->shown_html;
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], shell::offline_page("Title", 12, "https://p/start"));
  EXPECT_EQ(shown[1], shell::offline_page("Title", 0, "https://p/start"));
}

TEST_F(OfflinePageHandlerTest, FailuresOfTheWindowAreIgnored) {
  app_.fail_operation("main", "set_builtin_error_page", "no settings");
  shell::OfflinePageHook("Title", "https://p/")(*window_);
  EXPECT_EQ(app_.record("main")->navigation_handler_count, 1);
  app_.fail_operation("main", "show_html", "gone");
  app_.complete_navigation("main", {.success = false, .status = WebErrorStatus::timeout});
  EXPECT_TRUE(app_.record("main")->shown_html.empty());
}

TEST(SetupOfflinePage, InstalledOnlyForAStartAddressBeginningWithHttp) {
  const std::pair<std::string, bool> cases[] = {
      {std::string(shell::PANEL_ADDRESS), true},
      {"HTTPS://" + std::string(build_settings::kPanelHost) + "/", false},
  };
  for (const auto& [start, installed] : cases) {
    framework::headless::App app;
    framework::App handle = app.handle();
    shell_test::RecordingStarter starter;
    ASSERT_TRUE(shell::setup(handle, "Window title", start, starter, ""));
    auto main = app.record("main");
    EXPECT_EQ(main->builtin_error_page, !installed) << start;
    EXPECT_EQ(main->navigation_handler_count, installed ? 1 : 0) << start;
    app.complete_navigation("main", {.success = false, .status = WebErrorStatus::timeout});
    if (installed) {
      // A fresh title, and the start address as given.
      ASSERT_EQ(app.record("main")->shown_html.size(), 1u);
      EXPECT_EQ(app.record("main")->shown_html[0],
                shell::offline_page(shell::app_title(), 7, start));
    } else {
      EXPECT_TRUE(app.record("main")->shown_html.empty());
    }
  }
}

}  // namespace
