// Ending the process normally, with the clean-up of exit (buffers flushed, exit handlers run).
#pragma once

namespace platform {

// Ends the process with this code. The first call decides: a call made while another thread is
// already ending the process waits for that instead of running the clean-up a second time.
[[noreturn]] void exit_process(int code);

}  // namespace platform
