// The state of one download that a page streams into the shell, guarded by a lock of its own.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "framework/json.h"
#include "src/main/download_folder.h"

namespace shell {

// One download: no file means no download in progress.
struct DownloadSlot {
  std::optional<std::filesystem::path> file;
  // The folder of file, opened by the begin; set together with file.
  std::shared_ptr<const DownloadFolder> folder;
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

  // Held while a file is made at a name of the slot's folder or taken away from it, so that a
  // begin and an install never work on one name at once. Taken before lock(), never after it.
  std::unique_lock<std::mutex> lock_names() { return std::unique_lock(names_mutex_); }

 private:
  std::mutex names_mutex_;
  std::mutex mutex_;
  DownloadSlot slot_;
};

// The shell's own self-update download.
struct UpdateDownload final : GuardedDownloadSlot {};

// The add-on's installer download.
struct FennetDownload final : GuardedDownloadSlot {};

inline constexpr std::string_view kUpdateFolderName = "orvik-update";
inline constexpr std::string_view kFennetFolderName = "orvik-fennet";
inline constexpr std::string_view kNoDownloadInProgress = "no download in progress";
inline constexpr std::string_view kIncompleteDownload = "incomplete download";
inline constexpr std::string_view kUpdateProgressEvent = "orvik://update-progress";

// A path as text for the page; bytes that are not UTF-8 show as U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Begin: checks filename, creates the file in folder (emptied when it exists) and points the slot
// at it with the counters restarted. Gives the file's full path. A file the slot named before stays
// on disk.
std::expected<std::string, std::string> begin_download(GuardedDownloadSlot& slot,
                                                       const std::filesystem::path& folder,
                                                       std::string_view filename,
                                                       std::optional<std::uint64_t> total);

// The counters after a chunk.
struct ChunkCount {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
};

// Chunk: decodes data (base64) and appends it to the slot's file. The slot is not touched when the
// text does not decode; received stays when the file cannot be opened or written.
std::expected<ChunkCount, std::string> append_chunk(GuardedDownloadSlot& slot,
                                                    std::string_view data);

// Cancel: forgets the slot's file and deletes it; never fails.
void cancel_download(GuardedDownloadSlot& slot);

// The payload of the event "orvik://update-progress".
struct UpdateProgress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  std::int32_t percent = 0;
};

// -1 when total is 0; else received / total x 100 rounded half away from zero, at most 100.
std::int32_t progress_percent(std::uint64_t received, std::uint64_t total);

// {"received", "total", "percent"}, in this order.
framework::Json update_progress_json(const UpdateProgress& progress);

// Sends the event to every window's listening pages and the native listeners.
void emit_update_progress(const framework::App& app, const UpdateProgress& progress);

// The self-update chunk: append_chunk, then the progress event.
std::expected<std::uint64_t, std::string> orvik_update_chunk(const framework::App& app,
                                                             UpdateDownload& slot,
                                                             std::string_view data);

}  // namespace shell
