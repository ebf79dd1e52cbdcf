// Opening the sign-in directory safely: it may lie in a temporary folder that other users can
// write to, so only a directory of this user that nobody else can write to is used.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "desktop-shell/shared-signin/src/net/signin_dir.h"

namespace signin {

// An owned file descriptor, closed at the end of its scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

enum class DirMode { OpenExisting, CreateMissing };

// The directory opened for *at() calls; trailing "/" do not matter. CreateMissing creates its
// missing parents and the directory itself with mode 0700. A symbolic link is followed when it is
// this user's own. Fails (with the system's text) when the path is another user's link, not a
// directory, not owned by this user, or writable by others: by everyone, or by a group other
// than the user's private group.
std::expected<UniqueFd, std::string> open_private_dir(const SigninDir& dir, DirMode mode);

// The system's description of errno_value.
std::string system_error_text(int errno_value);

}  // namespace signin
