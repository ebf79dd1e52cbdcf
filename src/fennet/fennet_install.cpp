#include "src/fennet/fennet_install.h"

#include <bit>
#include <system_error>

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
    const std::filesystem::path& installer, const std::optional<std::string>& /*kind*/,
    platform::ProcessStarter& starter) {
  auto finished = starter.run(fennet_installer_command(installer));
  if (!finished) {
    return std::unexpected(std::move(finished.error()));
  }
  std::error_code ignored;
  std::filesystem::remove(installer, ignored);
  return InstallerExit{.exit = installer_exit_code(*finished)};
}

void orvik_fennet_install(shell::FennetDownload& slot, std::optional<std::string> kind,
                          platform::ProcessStarter& starter, framework::Runtime& runtime,
                          InstallAnswer answer) {
  std::filesystem::path file;
  std::uint64_t total = 0;
  std::uint64_t received = 0;
  {
    auto locked = slot.lock();
    std::optional<std::filesystem::path> taken = std::exchange(locked->file, std::nullopt);
    if (!taken) {
      answer(std::unexpected(std::string(shell::kNoDownloadInProgress)));
      return;
    }
    file = std::move(*taken);
    total = locked->total;
    received = locked->received;
  }
  std::error_code error;
  const std::uintmax_t length = std::filesystem::file_size(file, error);
  if (error || length == 0 || length != received || (total != 0 && total != received)) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    answer(std::unexpected(std::string(shell::kIncompleteDownload)));
    return;
  }
  runtime.spawn_blocking(
      [file = std::move(file), kind = std::move(kind), &starter] {
        return run_fennet_installer(file, kind, starter);
      },
      [answer = std::move(answer)](
          std::expected<std::expected<InstallerExit, std::string>, std::string> ran) {
        if (!ran) {
          answer(std::unexpected(std::move(ran.error())));
        } else {
          answer(std::move(*ran));
        }
      });
}

}  // namespace fennet
