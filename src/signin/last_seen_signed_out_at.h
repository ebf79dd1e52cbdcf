// The newest sign-out stamp that this process has acted on or caused.
#pragma once

#include <atomic>
#include <cstdint>

namespace shell {

// 0 at start; written by the start-up hand-off, orvik_signin_forget_here and the watcher's
// reaction (each with one exchange), read by the watcher's check.
inline std::atomic<std::int64_t> last_seen_signed_out_at{0};

}  // namespace shell
