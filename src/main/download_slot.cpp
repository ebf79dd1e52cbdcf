#include "src/main/download_slot.h"

#include <cmath>
#include <utility>

#include "core/text/base64.h"
#include "core/text/utf.h"
#include "src/main/installer_name.h"

namespace shell {

std::string path_text(const std::filesystem::path& path) {
  return core::text::utf8_with_replacement(path.native());
}

std::expected<std::string, std::string> begin_download(GuardedDownloadSlot& slot,
                                                       const std::filesystem::path& folder,
                                                       std::string_view filename,
                                                       std::optional<std::uint64_t> total) {
  auto name = check_installer_name(filename);
  if (!name) {
    return std::unexpected(std::move(name.error()));
  }
  auto opened = DownloadFolder::open(folder);
  if (!opened) {
    return std::unexpected(std::move(opened.error()));
  }
  std::filesystem::path file = folder / *name;
  auto names = slot.lock_names();
  if (auto created = (*opened)->create_file(*name); !created) {
    return std::unexpected(std::move(created.error()));
  }
  std::string text = path_text(file);
  auto locked = slot.lock();
  locked->file = std::move(file);
  locked->folder = std::move(*opened);
  locked->total = total.value_or(0);
  locked->received = 0;
  return text;
}

std::expected<ChunkCount, std::string> append_chunk(GuardedDownloadSlot& slot,
                                                    std::string_view data) {
  auto bytes = core::text::decode_base64(data);
  if (!bytes) {
    return std::unexpected(std::move(bytes.error()));
  }
  auto locked = slot.lock();
  if (!locked->file || !locked->folder) {
    return std::unexpected(std::string(kNoDownloadInProgress));
  }
  if (auto appended = locked->folder->append(locked->file->filename(), *bytes); !appended) {
    return std::unexpected(std::move(appended.error()));
  }
  locked->received += bytes->size();
  return ChunkCount{.received = locked->received, .total = locked->total};
}

void cancel_download(GuardedDownloadSlot& slot) {
  auto locked = slot.lock();
  std::optional<std::filesystem::path> file = std::exchange(locked->file, std::nullopt);
  std::shared_ptr<const DownloadFolder> folder = std::exchange(locked->folder, nullptr);
  if (file && folder) {
    folder->remove(file->filename());
  }
  locked->total = 0;
  locked->received = 0;
}

std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) {
    return -1;
  }
  const double percent =
      std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  return percent > 100.0 ? 100 : static_cast<std::int32_t>(percent);
}

framework::Json update_progress_json(const UpdateProgress& progress) {
  framework::Json payload = framework::Json::object();
  payload["received"] = progress.received;
  payload["total"] = progress.total;
  payload["percent"] = progress.percent;
  return payload;
}

void emit_update_progress(const framework::App& app, const UpdateProgress& progress) {
  app.emit(kUpdateProgressEvent, update_progress_json(progress));
}

std::expected<std::uint64_t, std::string> orvik_update_chunk(const framework::App& app,
                                                             UpdateDownload& slot,
                                                             std::string_view data) {
  auto count = append_chunk(slot, data);
  if (!count) {
    return std::unexpected(std::move(count.error()));
  }
  emit_update_progress(app, {.received = count->received,
                             .total = count->total,
                             .percent = progress_percent(count->received, count->total)});
  return count->received;
}

}  // namespace shell
