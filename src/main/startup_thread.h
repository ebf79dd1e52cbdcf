// Runs a piece of start-up work on a thread with a large stack and waits for it.
#pragma once

#include <cstddef>
#include <functional>

namespace shell {

inline constexpr std::size_t kStartupThreadStackBytes = 8 * 1024 * 1024;

// Starts a thread with a stack of kStartupThreadStackBytes running body and joins it at once. If
// the thread cannot be started: fatal stop "unable to create thread with 8MiB stack: " and the
// system's description of the error.
void run_on_startup_thread(std::function<void()> body);

}  // namespace shell
