// Handing work to the GTK main thread.
#pragma once

#include <functional>
#include <string>

#include "framework/window.h"

namespace framework::gtk {

// Called once by the main thread before anything else of the backend.
void mark_main_thread();
bool on_main_thread();
// Whether the main loop runs (or is about to run); work handed over afterwards is not carried out.
void set_loop_running(bool running);
bool loop_running();

// Runs the work on the main thread and waits for its outcome; at once when called there.
Status run_on_main(std::function<Status()> work);
// Queues the work for the main thread without waiting; at once when called there.
void post_to_main(std::function<void()> work);

inline constexpr const char* kLoopEndedError = "the application's event loop has ended";

}  // namespace framework::gtk
