// The start-up step that runs once the event loop is ready: application state, the boot language
// and the main window.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "platform/process_starter.h"

namespace shell {

// The address the main window loads for the address text: its parsed form when it begins with
// the four bytes "http" (an unparsable one is a fatal stop, "invalid start address: " + the
// parser's error), else the embedded placeholder page.
std::string main_window_url(std::string_view address);

// The main window's options for its address, title and init script.
framework::WindowOptions main_window_options(std::string url, std::string title,
                                             std::string init_script);

// Registers the download slots, learns the boot language through starter and creates the main
// window on start_address with its init script (bridge_text last). Fails with the framework's
// error when the main window cannot be created.
std::expected<void, std::string> setup(framework::App& app, std::string title,
                                       std::string_view start_address,
                                       platform::ProcessStarter& starter,
                                       std::string_view bridge_text);

}  // namespace shell
