#include "src/main/setup.h"

#include <gtest/gtest.h>

#include <memory>

#include "build_settings.h"
#include "framework/backend.h"
#include "framework/context.h"
#include "framework/headless/headless_app.h"
#include "src/main/download_slot.h"
#include "src/main/init_script.h"
#include "src/main/start_address.h"
#include "tests/shell/recording_starter.h"

namespace {

const std::string kHost(build_settings::kPanelHost);

// Answers every "reg" query with one recorded language.
class RegAnswering final : public platform::ProcessStarter {
 public:
  explicit RegAnswering(std::string value) : value_(std::move(value)) {}
  std::vector<std::string> keys;
  std::expected<platform::Finished, std::string> run(
      const platform::ProcessCommand& command) override {
    keys.push_back(command.arguments.at(1));
    return platform::Finished{
        .exit_code = 0,
        .standard_output = "\r\nHKEY_CURRENT_USER\\x\r\n    Installer Language    REG_SZ    " +
                           value_ + "\r\n\r\n"};
  }
  std::expected<void, std::string> start_detached(const platform::ProcessCommand&) override {
    return std::unexpected(std::string("not expected"));
  }

 private:
  std::string value_;
};

// The identity part of this build's application context.
std::shared_ptr<const framework::Context> identity_context() {
  auto context = std::make_shared<framework::Context>();
  context->config.product_name = "Orvik-ovel-dwell-pa";
  context->config.identifier = build_settings::kAppIdentifier;
  return context;
}

TEST(Setup, CreatesTheMainWindowWithItsInitScript) {
  framework::headless::App app({.context = identity_context()});
  RegAnswering reg("1065");
  const std::string start = "https://" + kHost + ":8443/app?x=\"1\"";
  framework::App handle = app.handle();
  ASSERT_TRUE(shell::setup(handle, "Title", start, reg, "/*bridge*/"));

  EXPECT_EQ(reg.keys, std::vector<std::string>{"HKCU\\Software\\orvik\\Orvik-ovel-dwell-pa"});
  auto main = app.record("main");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->url, "https://" + kHost + ":8443/app?x=%221%22");
  EXPECT_EQ(main->title, "Title");
  EXPECT_EQ(main->inner_size.width, 1280);
  EXPECT_EQ(main->inner_size.height, 800);
  ASSERT_TRUE(main->min_inner_size);
  EXPECT_EQ(main->min_inner_size->width, 480);
  EXPECT_EQ(main->min_inner_size->height, 360);
  EXPECT_TRUE(main->maximized);
  EXPECT_TRUE(main->visible);
  EXPECT_FALSE(main->drag_drop_enabled);
  EXPECT_TRUE(main->focused);  // the framework's default, kept
  EXPECT_EQ(main->init_script, shell::main_window_init_script(start, "fa", "/*bridge*/"));
  EXPECT_EQ(handle.windows().size(), 1u);
}

TEST(Setup, RegistersTwoEmptyDistinctDownloadSlotsAndKeepsEarlierOnes) {
  framework::headless::App app;
  framework::App handle = app.handle();
  shell::UpdateDownload earlier;
  earlier.lock()->received = 5;
  ASSERT_TRUE(handle.manage(std::move(earlier)));
  shell_test::RecordingStarter starter;
  ASSERT_TRUE(shell::setup(handle, "T", shell::PANEL_ADDRESS, starter, ""));

  auto* update = handle.state<shell::UpdateDownload>();
  auto* fennet = handle.state<shell::FennetDownload>();
  ASSERT_NE(update, nullptr);
  ASSERT_NE(fennet, nullptr);
  EXPECT_NE(static_cast<void*>(update), static_cast<void*>(fennet));
  EXPECT_EQ(update->lock()->received, 5u);
  auto slot = fennet->lock();
  EXPECT_FALSE(slot->file.has_value());
  EXPECT_EQ(slot->total, 0u);
  EXPECT_EQ(slot->received, 0u);
  // Without a context there is no identifier, so "reg" is never run.
  EXPECT_TRUE(starter.ran.empty());
  EXPECT_EQ(app.record("main")->init_script,
            shell::main_window_init_script(shell::PANEL_ADDRESS, "", ""));
}

TEST(Setup, AddressNotBeginningWithLowerCaseHttpOpensThePlaceholderPage) {
  framework::headless::App app;
  framework::App handle = app.handle();
  shell_test::RecordingStarter starter;
  const std::string start = "HTTPS://" + kHost + "/";
  ASSERT_TRUE(shell::setup(handle, "T", start, starter, ""));
  EXPECT_EQ(app.record("main")->url, framework::app_url("index.html"));
  EXPECT_EQ(app.record("main")->init_script, shell::main_window_init_script(start, "", ""));
}

TEST(Setup, WindowThatCannotBeCreatedIsTheError) {
  framework::headless::App app;
  framework::App handle = app.handle();
  framework::WindowOptions taken;
  taken.label = "main";
  ASSERT_TRUE(handle.create_window(std::move(taken)));
  shell_test::RecordingStarter starter;
  auto result = shell::setup(handle, "T", shell::PANEL_ADDRESS, starter, "");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), framework::label_in_use_error("main"));
}

TEST(MainWindowUrl, ParsesHttpAddressesAndStopsOnOnesThatDoNotParse) {
  EXPECT_EQ(shell::main_window_url("https://" + kHost), "https://" + kHost + "/");
  EXPECT_EQ(shell::main_window_url("httpfoo:x"), "httpfoo:x");
  EXPECT_EQ(shell::main_window_url("htt"), framework::app_url("index.html"));
  EXPECT_EQ(shell::main_window_url(""), framework::app_url("index.html"));
  EXPECT_EQ(shell::main_window_url("Https://" + kHost), framework::app_url("index.html"));
  EXPECT_DEATH(shell::main_window_url("http://"), "invalid start address: ");
}

}  // namespace
