// A headless shell with both download slots, the command router and a temporary directory of its
// own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "build_settings.h"
#include "framework/headless/headless_app.h"
#include "src/main/command_router.h"
#include "src/main/download_slot.h"
#include "tests/support/scratch_dir.h"

namespace downloads_test {

using framework::Json;

// What can stand at a download folder's name after the begin.
enum class Swap { link, folder };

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

  // Moves the download folder `name` to "<name>-moved" and puts in its place a link to another
  // folder, or another folder itself, that holds a file `file` with the text `text`. Gives the
  // moved folder.
  std::filesystem::path swap_folder(std::string_view name, Swap how, const std::string& file,
                                    const std::string& text) {
    const std::filesystem::path moved = folder(std::string(name) + "-moved");
    const std::filesystem::path planted = how == Swap::link ? folder("elsewhere") : folder(name);
    std::filesystem::rename(folder(name), moved);
    std::filesystem::create_directory(planted);
    std::filesystem::permissions(planted, std::filesystem::perms::owner_all);
    std::ofstream(planted / file, std::ios::binary) << text;
    if (how == Swap::link) {
      std::filesystem::create_directory_symlink(planted, folder(name));
    }
    return moved;
  }

  // The text a refused swap gives.
  std::string swap_refusal(std::string_view name, Swap how) const {
    return "download folder " + folder(name).string() +
           (how == Swap::link ? " is a symbolic link" : " was replaced after the download began");
  }

  // The file that swap_folder planted.
  std::filesystem::path planted(std::string_view name, Swap how, const std::string& file) const {
    return (how == Swap::link ? folder("elsewhere") : folder(name)) / file;
  }

  test_support::ScratchDir tmp;
  test_support::ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
  framework::headless::App app{{.handler = shell::CommandRouter{}}};
};

}  // namespace downloads_test
