#include "desktop-shell/shared-signin/src/net/private_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace signin {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

std::string system_error_text(int errno_value) {
  return std::generic_category().message(errno_value);
}

std::expected<UniqueFd, std::string> open_private_dir(const SigninDir& dir, DirMode mode) {
  const std::filesystem::path& path = dir.path;
  if (path.empty()) {
    return std::unexpected("the sign-in directory is empty");
  }
  if (mode == DirMode::CreateMissing) {
    // "a/b/" names the directory b: its parent is a.
    const std::filesystem::path named = path.has_filename() ? path : path.parent_path();
    const std::filesystem::path parent = named.parent_path();
    if (!parent.empty()) {
      std::error_code error;
      std::filesystem::create_directories(parent, error);
      if (error) {
        return std::unexpected(parent.string() + ": " + error.message());
      }
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(path.string() + ": " + system_error_text(errno));
    }
  }
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    return std::unexpected(path.string() + ": " + system_error_text(errno));
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    return std::unexpected(path.string() + ": " + system_error_text(errno));
  }
  if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
    return std::unexpected(path.string() + ": not a directory of this user");
  }
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return std::unexpected(path.string() + ": open to other users");
  }
  return fd;
}

}  // namespace signin
