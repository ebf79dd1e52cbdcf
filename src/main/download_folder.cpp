#include "src/main/download_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace shell {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string folder_refused(const std::filesystem::path& folder, std::string_view why) {
  return "download folder " + folder.string() + " " + std::string(why);
}

enum class FolderMode { open_existing, create_missing };

// The folder opened for *at() calls, after the checks.
std::expected<Fd, std::string> open_download_folder(const std::filesystem::path& folder,
                                                    FolderMode mode) {
  if (mode == FolderMode::create_missing) {
    if (const std::filesystem::path parent = folder.parent_path(); !parent.empty()) {
      std::error_code error;
      std::filesystem::create_directories(parent, error);
      if (error) {
        return std::unexpected(error.message());
      }
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(system_error_text(errno));
    }
  }
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    struct stat link {};
    if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return std::unexpected(folder_refused(folder, "is a symbolic link"));
    }
    return std::unexpected(system_error_text(error));
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    return std::unexpected(system_error_text(errno));
  }
  if (status.st_uid != ::geteuid()) {
    return std::unexpected(folder_refused(folder, "is not owned by this user"));
  }
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return std::unexpected(folder_refused(folder, "is open to other users"));
  }
  return fd;
}

std::expected<Fd, std::string> open_in_folder(const std::filesystem::path& file, FolderMode mode,
                                              int flags) {
  auto folder = open_download_folder(file.parent_path(), mode);
  if (!folder) {
    return std::unexpected(std::move(folder.error()));
  }
  Fd fd(::openat(folder->get(), file.filename().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    return std::unexpected(system_error_text(errno));
  }
  return fd;
}

}  // namespace

std::string system_error_text(int errno_value) {
  return std::strerror(errno_value);
}

std::expected<void, std::string> create_download_file(const std::filesystem::path& file) {
  auto fd = open_in_folder(file, FolderMode::create_missing, O_WRONLY | O_CREAT | O_TRUNC);
  if (!fd) {
    return std::unexpected(std::move(fd.error()));
  }
  return {};
}

std::expected<void, std::string> append_to_download_file(const std::filesystem::path& file,
                                                         std::span<const std::uint8_t> bytes) {
  auto fd = open_in_folder(file, FolderMode::open_existing, O_WRONLY | O_APPEND);
  if (!fd) {
    return std::unexpected(std::move(fd.error()));
  }
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd->get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(system_error_text(errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace shell
