// The wall clock in milliseconds since 1970-01-01 00:00 UTC.
#pragma once

#include <chrono>
#include <cstdint>

namespace signin {

// Milliseconds from 1970-01-01 00:00 UTC to time, the sub-millisecond rest cut off; 0 for a time
// before 1970.
std::int64_t ms_since_epoch(std::chrono::system_clock::time_point time);

// ms_since_epoch of the current wall-clock time.
std::int64_t now_ms();

}  // namespace signin
