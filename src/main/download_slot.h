// The state of one download that a page streams into the shell, guarded by a lock of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

namespace shell {

// One download: no file means no download in progress.
struct DownloadSlot {
  std::optional<std::filesystem::path> file;
  std::uint64_t total = 0;     // announced size in bytes; 0 when unknown
  std::uint64_t received = 0;  // bytes appended to file since the begin command
};

// A DownloadSlot behind its own mutex. Access goes through lock(), which holds the mutex for as
// long as the returned handle lives.
class GuardedDownloadSlot {
 public:
  class Locked {
   public:
    DownloadSlot& operator*() const { return *slot_; }
    DownloadSlot* operator->() const { return slot_; }

   private:
    friend class GuardedDownloadSlot;
    Locked(std::mutex& mutex, DownloadSlot& slot) : lock_(mutex), slot_(&slot) {}
    std::unique_lock<std::mutex> lock_;
    DownloadSlot* slot_;
  };

  GuardedDownloadSlot() = default;
  // Moving is for handing a new slot to the application's state; the moved-to slot gets a mutex
  // of its own.
  GuardedDownloadSlot(GuardedDownloadSlot&& other) : slot_(std::move(*other.lock())) {}
  GuardedDownloadSlot& operator=(GuardedDownloadSlot&&) = delete;

  Locked lock() { return Locked(mutex_, slot_); }

 private:
  std::mutex mutex_;
  DownloadSlot slot_;
};

// The shell's own self-update download.
struct UpdateDownload final : GuardedDownloadSlot {};

// The add-on's installer download.
struct FennetDownload final : GuardedDownloadSlot {};

}  // namespace shell
