// Installing the add-on from its download: the file is taken out of the slot, checked, run
// silently through cmd on the blocking pool, and deleted afterwards.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "framework/json.h"
#include "framework/runtime.h"
#include "platform/process_starter.h"
#include "src/main/download_folder.h"
#include "src/main/download_slot.h"

namespace fennet {

// The value of a successful install: the exit code of cmd, which with "start /wait" is the
// installer's own.
struct InstallerExit {
  std::int32_t exit = 0;
};

framework::Json installer_exit_json(const InstallerExit& result);

// An exit code as the signed 32-bit number with the same bits (0xFFFFFFFF is -1).
std::int32_t signed_exit_code(std::uint32_t code);

// The exit code of a finished cmd: its exit status, or 128 + the signal that ended it.
std::int32_t installer_exit_code(const platform::Finished& finished);

// cmd /C start "" /wait, then "msiexec /i path /qn" for a ".msi" (any case), else "path /S".
platform::ProcessCommand fennet_installer_command(const std::filesystem::path& installer);

// Runs the installer, set aside from its name, through cmd and waits for it; then deletes it.
// When its path no longer leads into the download folder, fails with the text that says so and
// deletes it; when cmd cannot be started, fails with the system's text and puts the file back
// under its name if that is free. kind is not used.
std::expected<InstallerExit, std::string> run_fennet_installer(
    const shell::AsideDownload& installer, const std::optional<std::string>& kind,
    platform::ProcessStarter& starter);

using InstallAnswer = std::function<void(std::expected<InstallerExit, std::string>)>;

// The install command's body: takes the file out of the slot (the slot is idle from then on),
// fails with "incomplete download" (file deleted) unless its length is received and not 0 and
// total is 0 or received, moves it aside, so that a new download may take its name, then runs
// run_fennet_installer on runtime's blocking pool. answer gets the outcome, from the blocking
// thread; no other thread waits for the installer.
void orvik_fennet_install(shell::FennetDownload& slot, std::optional<std::string> kind,
                          platform::ProcessStarter& starter, framework::Runtime& runtime,
                          InstallAnswer answer);

}  // namespace fennet
