// Starting the shell's own installer from the self-update download, then ending the shell so the
// installer can replace its files.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "platform/process_starter.h"
#include "src/main/download_slot.h"

namespace shell {

inline constexpr std::string_view kSizeMismatch = "size mismatch";
inline constexpr std::string_view kFailedToStartInstaller = "Failed to start installer: ";
inline constexpr std::chrono::milliseconds kExitAfterUpdateStart{900};

// How the installer is started, by its file name's suffix (any letter case): ".exe" and ".msi"
// through cmd's start, ".appimage" as the file itself, anything else with xdg-open. Output and
// errors go to the null device.
platform::ProcessCommand update_start_command(const std::filesystem::path& installer);

// Starts the thread that ends the application; the default runs exit_after_update_start detached.
using ExitThreadStarter = std::function<void(framework::App)>;

// Checks the downloaded installer against the slot's counters, starts it and has the application
// end shortly after. Gives the installer's full path. The slot and the file stay as they are.
std::expected<std::string, std::string> orvik_update_install(
    const framework::App& app, UpdateDownload& slot, platform::ProcessStarter& starter,
    const ExitThreadStarter& start_exit_thread);

// Sleeps kExitAfterUpdateStart, then ends the application with exit code 0.
void exit_after_update_start(framework::App app);

// Runs exit_after_update_start on a detached thread; a thread that cannot be started is a fatal
// stop, since the installer already runs.
void start_exit_after_update_thread(framework::App app);

}  // namespace shell
