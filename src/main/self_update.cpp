#include "src/main/self_update.h"

#include <optional>
#include <system_error>
#include <thread>

#include "platform/fatal_stop.h"
#include "src/main/download_folder.h"
#include "src/main/installer_name.h"

namespace shell {

platform::ProcessCommand update_start_command(const std::filesystem::path& installer) {
  const std::string name = installer.filename().string();
  const std::string path = installer.string();
  platform::ProcessCommand command{.standard_output = platform::ChildOutput::discard,
                                   .standard_error = platform::ChildOutput::discard};
  if (ends_with_lower_case(name, ".exe") || ends_with_lower_case(name, ".msi")) {
    command.program = "cmd";
    command.arguments = {"/C", "start", "", path, "/S", "/UPDATE", "/R"};
    command.hidden = true;
  } else if (ends_with_lower_case(name, ".appimage")) {
    command.program = path;
  } else {
    command.program = "xdg-open";
    command.arguments = {path};
  }
  return command;
}

std::expected<std::string, std::string> orvik_update_install(
    const framework::App& app, UpdateDownload& slot, platform::ProcessStarter& starter,
    const ExitThreadStarter& start_exit_thread) {
  DownloadSlot copy;
  {
    auto locked = slot.lock();
    if (!locked->file || !locked->folder) {
      return std::unexpected(std::string(kNoDownloadInProgress));
    }
    copy = *locked;
  }
  const std::filesystem::path& file = *copy.file;
  const std::string name = file.filename();
  const std::optional<std::uint64_t> length = copy.folder->file_size(name);
  if (!length || *length == 0 || *length != copy.received) {
    return std::unexpected(std::string(kIncompleteDownload));
  }
  if (copy.total != 0 && copy.total != copy.received) {
    return std::unexpected(std::string(kSizeMismatch));
  }
  const platform::ProcessCommand command = update_start_command(file);
  // A downloaded AppImage has no executable bit; it gets one for this user only.
  if (command.program == file.string()) {
    if (auto executable = copy.folder->make_executable(name); !executable) {
      return std::unexpected(std::string(kFailedToStartInstaller) + executable.error());
    }
  }
  // The program reaches the file by its path, which must still lead into the folder.
  if (auto in_place = copy.folder->check_in_place(); !in_place) {
    return std::unexpected(std::string(kFailedToStartInstaller) + in_place.error());
  }
  if (auto started = starter.start_detached(command); !started) {
    return std::unexpected(std::string(kFailedToStartInstaller) + started.error());
  }
  start_exit_thread(app);
  return path_text(file);
}

void exit_after_update_start(framework::App app) {
  std::this_thread::sleep_for(kExitAfterUpdateStart);
  app.exit(0);
}

void start_exit_after_update_thread(framework::App app) {
  try {
    std::thread(exit_after_update_start, std::move(app)).detach();
  } catch (const std::system_error& error) {
    platform::fatal_stop(std::string("cannot start the thread that ends the application: ") +
                         error.what());
  }
}

}  // namespace shell
