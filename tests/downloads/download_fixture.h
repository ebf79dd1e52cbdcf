// A headless shell with both download slots, the command router and a temporary directory of its
// own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "build_settings.h"
#include "framework/headless/headless_app.h"
#include "src/main/command_router.h"
#include "src/main/download_slot.h"
#include "tests/support/scratch_dir.h"

namespace downloads_test {

using framework::Json;

class DownloadFixture : public ::testing::Test {
 protected:
  DownloadFixture() {
    app.handle().manage(shell::UpdateDownload{});
    app.handle().manage(shell::FennetDownload{});
    framework::WindowOptions options;
    options.label = "main";
    options.url = "https://" + std::string(build_settings::kPanelHost) + "/app/fennet-desktop";
    EXPECT_TRUE(app.handle().create_window(std::move(options)));
  }

  std::expected<Json, std::string> call(std::string_view command,
                                        framework::Payload payload = Json::object()) {
    return app.invoke("main", "", command, std::move(payload));
  }

  // Calls a command that must succeed.
  Json ok(std::string_view command, framework::Payload payload = Json::object()) {
    auto answer = call(command, std::move(payload));
    EXPECT_TRUE(answer) << command << ": " << answer.error();
    return answer.value_or(Json("<failed>"));
  }

  std::string failure(std::string_view command, framework::Payload payload = Json::object()) {
    auto answer = call(command, std::move(payload));
    EXPECT_FALSE(answer) << command << " gave " << answer->dump();
    return answer ? std::string() : answer.error();
  }

  std::filesystem::path folder(std::string_view name) const { return tmp.path() / name; }

  test_support::ScratchDir tmp;
  test_support::ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
  framework::headless::App app{{.handler = shell::CommandRouter{}}};
};

}  // namespace downloads_test
