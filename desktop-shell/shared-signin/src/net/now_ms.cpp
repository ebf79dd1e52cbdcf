/*
 * Computes epoch milliseconds in ms_since_epoch, which now_ms feeds with the system clock so that
 * both share the clamp to 0.
 */
#include "desktop-shell/shared-signin/src/net/now_ms.h"

namespace signin {

std::int64_t ms_since_epoch(std::chrono::system_clock::time_point time) {
  const auto since_epoch = time.time_since_epoch();
  if (since_epoch < std::chrono::system_clock::duration::zero()) {
    return 0;
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
}

std::int64_t now_ms() {
  return ms_since_epoch(std::chrono::system_clock::now());
}

}  // namespace signin
