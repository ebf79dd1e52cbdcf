// The device lock: a lock file in the sign-in directory that only one process (or task) at a
// time may hold while it changes the shared record.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include <time.h>

#include "desktop-shell/shared-signin/src/net/signin_dir.h"

namespace signin {

inline constexpr std::string_view kDeviceLockFileName = "device.lock";
// A lock file whose last write lies more than this far back is abandoned.
inline constexpr std::chrono::seconds kDeviceLockStaleAfter{20};
inline constexpr std::chrono::milliseconds kDeviceLockPollInterval{40};
// How often a holder refreshes its lock file, well inside kDeviceLockStaleAfter.
inline constexpr std::chrono::seconds kDeviceLockHeartbeat{2};

struct LockError {
  enum class Kind { Busy, Io };
  Kind kind = Kind::Io;
  // The system's description of an Io failure.
  std::string text;
};

// A held lock, released at the end of its scope. While it is held a heartbeat keeps the lock
// file's last-write time fresh, so a long hold is never taken over as stale.
class DeviceLock {
 public:
  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&& other) noexcept;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock();

  const std::filesystem::path& path() const { return path_; }
  bool held() const { return held_; }

 private:
  struct Hold;
  DeviceLock(std::filesystem::path path, std::unique_ptr<Hold> hold);

  friend std::expected<DeviceLock, LockError> acquire_device_lock(
      const SigninDir& dir, std::chrono::milliseconds timeout);
  friend void release_device_lock(DeviceLock& lock);

  std::filesystem::path path_;
  bool held_ = false;
  std::unique_ptr<Hold> hold_;
};

// Creates the directory if needed and takes the lock, waiting up to timeout for another holder
// (polling every 40 ms); a stale lock file is deleted and the lock taken at once. Busy after
// the time-out; Io when the directory is unsafe or the lock file cannot be created.
std::expected<DeviceLock, LockError> acquire_device_lock(const SigninDir& dir,
                                                         std::chrono::milliseconds timeout);

// Deletes the lock file if it is still the one this holder created. Releasing twice does
// nothing.
void release_device_lock(DeviceLock& lock);

// Whether a lock file last written at last_write is stale at now: strictly more than 20 s
// before it. A time in the future is never stale.
bool lock_is_stale(const timespec& last_write, const timespec& now);

}  // namespace signin
