#include "platform/open_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {
namespace {

// A name that stays inside the folder.
bool single_component(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

FileStatus status_from(const struct stat& status) {
  return {.device = status.st_dev,
          .inode = status.st_ino,
          .owner = status.st_uid,
          .mode = status.st_mode,
          .size = static_cast<std::uint64_t>(status.st_size)};
}

std::expected<void, int> done_or_errno(int result) {
  if (result != 0) {
    return std::unexpected(errno);
  }
  return {};
}

// The regular file `name` in the folder `folder`, opened with `flags` and without following a link;
// EINVAL for anything else there.
std::expected<UniqueFd, int> open_regular(int folder, const std::string& name, int flags) {
  // O_NONBLOCK keeps a planted fifo from blocking the open; a regular file ignores it.
  UniqueFd file(::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    return std::unexpected(errno);
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    return std::unexpected(errno);
  }
  if (!S_ISREG(status.st_mode)) {
    return std::unexpected(EINVAL);
  }
  return file;
}

}  // namespace

bool FileStatus::is_folder() const {
  return S_ISDIR(mode);
}

bool FileStatus::is_regular() const {
  return S_ISREG(mode);
}

bool FileStatus::is_link() const {
  return S_ISLNK(mode);
}

bool FileStatus::same_file(const FileStatus& other) const {
  return device == other.device && inode == other.inode;
}

std::expected<OpenFolder, int> OpenFolder::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return std::unexpected(errno);
  }
  return OpenFolder(fd);
}

std::expected<FileStatus, int> OpenFolder::status() const {
  struct stat status {};
  if (::fstat(fd_.get(), &status) != 0) {
    return std::unexpected(errno);
  }
  return status_from(status);
}

std::expected<FileStatus, int> OpenFolder::status_of(const std::string& name) const {
  if (!single_component(name)) {
    return std::unexpected(EINVAL);
  }
  struct stat status {};
  if (::fstatat(fd_.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(errno);
  }
  return status_from(status);
}

std::expected<void, int> OpenFolder::create_empty(const std::string& name, mode_t mode) const {
  if (!single_component(name)) {
    return std::unexpected(EINVAL);
  }
  const UniqueFd file(::openat(fd_.get(), name.c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                               mode));
  if (file.get() < 0) {
    return std::unexpected(errno);
  }
  return {};
}

std::expected<void, int> OpenFolder::append(const std::string& name,
                                            std::span<const std::uint8_t> bytes) const {
  if (!single_component(name)) {
    return std::unexpected(EINVAL);
  }
  const auto file = open_regular(fd_.get(), name, O_WRONLY | O_APPEND);
  if (!file) {
    return std::unexpected(file.error());
  }
  while (!bytes.empty()) {
    const ssize_t written = ::write(file->get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, int> OpenFolder::change_mode(const std::string& name, mode_t mode) const {
  if (!single_component(name)) {
    return std::unexpected(EINVAL);
  }
  const auto file = open_regular(fd_.get(), name, O_RDONLY);
  if (!file) {
    return std::unexpected(file.error());
  }
  return done_or_errno(::fchmod(file->get(), mode));
}

std::expected<void, int> OpenFolder::remove(const std::string& name) const {
  if (!single_component(name)) {
    return std::unexpected(EINVAL);
  }
  return done_or_errno(::unlinkat(fd_.get(), name.c_str(), 0));
}

std::expected<void, int> OpenFolder::make_folder(const std::string& name, mode_t mode) const {
  if (!single_component(name)) {
    return std::unexpected(EINVAL);
  }
  return done_or_errno(::mkdirat(fd_.get(), name.c_str(), mode));
}

std::expected<OpenFolder, int> OpenFolder::open_folder(const std::string& name) const {
  if (!single_component(name)) {
    return std::unexpected(EINVAL);
  }
  const int fd = ::openat(fd_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return std::unexpected(errno);
  }
  return OpenFolder(fd);
}

std::expected<void, int> OpenFolder::remove_folder(const std::string& name) const {
  if (!single_component(name)) {
    return std::unexpected(EINVAL);
  }
  return done_or_errno(::unlinkat(fd_.get(), name.c_str(), AT_REMOVEDIR));
}

std::expected<void, int> OpenFolder::move(const std::string& name, const OpenFolder& to,
                                          const std::string& to_name) const {
  if (!single_component(name) || !single_component(to_name)) {
    return std::unexpected(EINVAL);
  }
  return done_or_errno(
      ::renameat2(fd_.get(), name.c_str(), to.fd_.get(), to_name.c_str(), RENAME_NOREPLACE));
}

std::expected<OpenFolder::AtPath, int> OpenFolder::at_path(
    const std::filesystem::path& path) const {
  struct stat there {};
  if (::lstat(path.c_str(), &there) != 0) {
    return std::unexpected(errno);
  }
  if (S_ISLNK(there.st_mode)) {
    return AtPath::link;
  }
  auto mine = status();
  if (!mine) {
    return std::unexpected(mine.error());
  }
  return mine->same_file(status_from(there)) ? AtPath::this_folder : AtPath::other;
}

}  // namespace platform
