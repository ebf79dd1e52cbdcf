#include "src/main/download_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace shell {
namespace {

std::string folder_refused(const std::filesystem::path& folder, std::string_view why) {
  return "download folder " + folder.string() + " " + std::string(why);
}

// What stands at path instead of folder, as a text; none while folder is there.
std::optional<std::string> folder_moved(const platform::OpenFolder& folder,
                                        const std::filesystem::path& path) {
  auto there = folder.at_path(path);
  if (!there) {
    return system_error_text(there.error());
  }
  switch (*there) {
    case platform::OpenFolder::AtPath::this_folder:
      return std::nullopt;
    case platform::OpenFolder::AtPath::link:
      return folder_refused(path, "is a symbolic link");
    case platform::OpenFolder::AtPath::other:
      break;
  }
  return folder_refused(path, "was replaced after the download began");
}

// Names of aside folders begin with ".", which no checked installer name does.
constexpr std::string_view kAsidePrefix = ".install-";
constexpr int kAsideAttempts = 100;

}  // namespace

std::string system_error_text(int errno_value) {
  return std::strerror(errno_value);
}

std::expected<std::shared_ptr<const DownloadFolder>, std::string> DownloadFolder::open(
    const std::filesystem::path& path) {
  if (const std::filesystem::path parent = path.parent_path(); !parent.empty()) {
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) {
      return std::unexpected(error.message());
    }
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(system_error_text(errno));
  }
  auto folder = platform::OpenFolder::open(path);
  if (!folder) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return std::unexpected(folder_refused(path, "is a symbolic link"));
    }
    return std::unexpected(system_error_text(folder.error()));
  }
  auto status = folder->status();
  if (!status) {
    return std::unexpected(system_error_text(status.error()));
  }
  if (status->owner != ::geteuid()) {
    return std::unexpected(folder_refused(path, "is not owned by this user"));
  }
  if ((status->mode & (S_IRWXG | S_IRWXO)) != 0) {
    return std::unexpected(folder_refused(path, "is open to other users"));
  }
  return std::shared_ptr<const DownloadFolder>(new DownloadFolder(path, std::move(*folder)));
}

std::expected<void, std::string> DownloadFolder::create_file(const std::string& name) const {
  if (auto created = folder_.create_empty(name, 0600); !created) {
    return std::unexpected(system_error_text(created.error()));
  }
  return {};
}

std::expected<void, std::string> DownloadFolder::append(const std::string& name,
                                                        std::span<const std::uint8_t> bytes) const {
  if (auto moved = folder_moved(folder_, path_)) {
    return std::unexpected(std::move(*moved));
  }
  if (auto appended = folder_.append(name, bytes); !appended) {
    return std::unexpected(system_error_text(appended.error()));
  }
  return {};
}

std::optional<std::uint64_t> DownloadFolder::file_size(const std::string& name) const {
  auto status = folder_.status_of(name);
  if (!status || !status->is_regular()) {
    return std::nullopt;
  }
  return status->size;
}

std::expected<void, std::string> DownloadFolder::make_executable(const std::string& name) const {
  if (auto changed = folder_.change_mode(name, 0700); !changed) {
    return std::unexpected(system_error_text(changed.error()));
  }
  return {};
}

void DownloadFolder::remove(const std::string& name) const {
  (void)folder_.remove(name);
}

std::expected<void, std::string> DownloadFolder::check_in_place() const {
  if (auto moved = folder_moved(folder_, path_)) {
    return std::unexpected(std::move(*moved));
  }
  return {};
}

std::expected<AsideDownload, std::string> AsideDownload::move(
    std::shared_ptr<const DownloadFolder> folder, const std::string& name) {
  static std::atomic<unsigned> next{0};
  const platform::OpenFolder& download_folder = folder->open_folder();
  for (int attempt = 0; attempt < kAsideAttempts; ++attempt) {
    std::string aside_name = std::string(kAsidePrefix) + std::to_string(::getpid()) + "-" +
                             std::to_string(next.fetch_add(1));
    if (auto made = download_folder.make_folder(aside_name, 0700); !made) {
      if (made.error() == EEXIST) {
        continue;
      }
      return std::unexpected(system_error_text(made.error()));
    }
    auto aside = download_folder.open_folder(aside_name);
    if (!aside) {
      (void)download_folder.remove_folder(aside_name);
      return std::unexpected(system_error_text(aside.error()));
    }
    if (auto moved = download_folder.move(name, *aside, name); !moved) {
      (void)download_folder.remove_folder(aside_name);
      return std::unexpected(system_error_text(moved.error()));
    }
    return AsideDownload(std::move(folder), std::move(aside_name), std::move(*aside), name);
  }
  return std::unexpected(system_error_text(EEXIST));
}

std::filesystem::path AsideDownload::path() const {
  return folder_->path() / aside_name_ / name_;
}

std::expected<void, std::string> AsideDownload::check_in_place() const {
  if (auto in_place = folder_->check_in_place(); !in_place) {
    return in_place;
  }
  if (auto moved = folder_moved(aside_, folder_->path() / aside_name_)) {
    return std::unexpected(std::move(*moved));
  }
  return {};
}

void AsideDownload::remove() const {
  (void)aside_.remove(name_);
  (void)folder_->open_folder().remove_folder(aside_name_);
}

void AsideDownload::put_back() const {
  if (aside_.move(name_, folder_->open_folder(), name_)) {
    (void)folder_->open_folder().remove_folder(aside_name_);
  }
}

}  // namespace shell
