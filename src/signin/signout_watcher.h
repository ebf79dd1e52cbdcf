// Noticing a sign-out made elsewhere: the sign-out stamp grew past the one this process last
// acted on or caused. Then the main webview's browsing data is cleared and the start address
// loaded again.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "framework/window.h"

namespace shell {

inline constexpr std::chrono::nanoseconds kSignoutWatchInterval =
    std::chrono::seconds(1) + std::chrono::nanoseconds(500'000'000);

inline constexpr std::string_view kSignedOutElsewhereLine =
    "signed out elsewhere: clearing this app's cookies and showing the sign-in wall";

// One step of the watch, from any thread (on the main thread the webview requests run at once).
// False when the main webview did not answer (it is gone).
bool check_signed_out_elsewhere(const framework::Window& main, std::string_view start_address);

// Checks every 1.5 s, the first time 1.5 s after the start, until a check gives false.
void signin_watch_loop(framework::Window main, std::string start_address);

// Starts signin_watch_loop on a detached thread; a thread that cannot be started is a fatal stop
// ("failed to spawn thread").
void start_signout_watcher(framework::Window main, std::string start_address);

// Runs the check on every focus gain of the main window; other events are left alone.
void window_focus_hook(const framework::WindowEvent& event, const framework::Window& main,
                       std::string_view start_address);

// Registers window_focus_hook for the main window's events; a registration that cannot be
// delivered is dropped. The hook reaches the window through the application, so the window's own
// callables hold no handle of it.
void install_window_focus_hook(const framework::App& app, const framework::Window& main,
                               std::string start_address);

}  // namespace shell
