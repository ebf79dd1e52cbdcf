#include "src/fennet/fennet_install.h"

#include <bit>
#include <memory>
#include <utility>

#include "src/main/installer_name.h"

namespace fennet {

framework::Json installer_exit_json(const InstallerExit& result) {
  framework::Json value = framework::Json::object();
  value["exit"] = result.exit;
  return value;
}

std::int32_t signed_exit_code(std::uint32_t code) {
  return std::bit_cast<std::int32_t>(code);
}

std::int32_t installer_exit_code(const platform::Finished& finished) {
  if (finished.exit_code) {
    return signed_exit_code(static_cast<std::uint32_t>(*finished.exit_code));
  }
  constexpr std::int32_t kSignalExitBase = 128;
  return kSignalExitBase + finished.signal;
}

platform::ProcessCommand fennet_installer_command(const std::filesystem::path& installer) {
  const std::string path = installer.string();
  platform::ProcessCommand command{
      .program = "cmd", .arguments = {"/C", "start", "", "/wait"}, .hidden = true};
  if (shell::ends_with_lower_case(path, ".msi")) {
    command.arguments.insert(command.arguments.end(), {"msiexec", "/i", path, "/qn"});
  } else {
    command.arguments.insert(command.arguments.end(), {path, "/S"});
  }
  return command;
}

std::expected<InstallerExit, std::string> run_fennet_installer(
    const shell::AsideDownload& installer, const std::optional<std::string>& /*kind*/,
    platform::ProcessStarter& starter) {
  // cmd reaches the file by its path, which must still lead into the folder.
  if (auto in_place = installer.check_in_place(); !in_place) {
    installer.remove();
    return std::unexpected(std::move(in_place.error()));
  }
  auto finished = starter.run(fennet_installer_command(installer.path()));
  if (!finished) {
    installer.put_back();
    return std::unexpected(std::move(finished.error()));
  }
  installer.remove();
  return InstallerExit{.exit = installer_exit_code(*finished)};
}

namespace {

// Takes the file out of the slot, checks its size and moves it aside. The slot is idle afterwards.
std::expected<std::shared_ptr<const shell::AsideDownload>, std::string> take_installer(
    shell::FennetDownload& slot) {
  auto names = slot.lock_names();
  std::optional<std::filesystem::path> file;
  std::shared_ptr<const shell::DownloadFolder> folder;
  std::uint64_t total = 0;
  std::uint64_t received = 0;
  {
    auto locked = slot.lock();
    file = std::exchange(locked->file, std::nullopt);
    folder = std::exchange(locked->folder, nullptr);
    total = locked->total;
    received = locked->received;
  }
  if (!file || !folder) {
    return std::unexpected(std::string(shell::kNoDownloadInProgress));
  }
  const std::string name = file->filename();
  const std::optional<std::uint64_t> length = folder->file_size(name);
  if (!length || *length == 0 || *length != received || (total != 0 && total != received)) {
    folder->remove(name);
    return std::unexpected(std::string(shell::kIncompleteDownload));
  }
  auto aside = shell::AsideDownload::move(std::move(folder), name);
  if (!aside) {
    return std::unexpected(std::move(aside.error()));
  }
  return std::make_shared<const shell::AsideDownload>(std::move(*aside));
}

}  // namespace

void orvik_fennet_install(shell::FennetDownload& slot, std::optional<std::string> kind,
                          platform::ProcessStarter& starter, framework::Runtime& runtime,
                          InstallAnswer answer) {
  auto installer = take_installer(slot);
  if (!installer) {
    answer(std::unexpected(std::move(installer.error())));
    return;
  }
  runtime.spawn_blocking(
      [installer = *installer, kind = std::move(kind), &starter] {
        return run_fennet_installer(*installer, kind, starter);
      },
      [installer = *installer, answer = std::move(answer)](
          std::expected<std::expected<InstallerExit, std::string>, std::string> ran) {
        if (!ran) {
          installer->put_back();
          answer(std::unexpected(std::move(ran.error())));
        } else {
          answer(std::move(*ran));
        }
      });
}

}  // namespace fennet
