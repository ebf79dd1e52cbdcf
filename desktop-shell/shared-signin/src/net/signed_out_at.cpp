/*
 * Turns the sign-out stamp file into a number for the caller. The reader opens the file relative
 * to the descriptor of the checked directory, collects a bounded number of bytes and hands them to
 * the parser, and failures at either stage come out as 0.
 */
#include "desktop-shell/shared-signin/src/net/signed_out_at.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

#include "core/text/white_space.h"
#include "desktop-shell/shared-signin/src/net/private_dir.h"

namespace signin {

std::int64_t parse_signed_out_at(std::string_view text) {
  std::string_view number = core::text::trim_white_space(text);
  // from_chars takes a leading "-" but no "+", so the plus is removed here. Without the second
  // test "+-5" would then be read as -5.
  if (number.starts_with('+')) {
    number.remove_prefix(1);
    if (number.starts_with('-')) {
      return 0;
    }
  }
  if (number.empty()) {
    return 0;
  }
  std::int64_t value = 0;
  const char* end = number.data() + number.size();
  const auto [stop, error] = std::from_chars(number.data(), end, value);
  // An overflow sets error; trailing text as in "12x" leaves stop short of end.
  if (error != std::errc() || stop != end) {
    return 0;
  }
  return value;
}

std::int64_t read_signed_out_at(const SigninDir& dir) {
  // The watcher reads it every 1.5 s: a lasting refusal is logged once.
  auto dir_fd = open_private_dir(dir, DirMode::OpenExisting, RefusalLog::OnChange);
  if (!dir_fd) {
    return 0;
  }
  const std::string name(kSignedOutAtFileName);
  // O_NOFOLLOW refuses a symbolic link in the stamp's place, and O_NONBLOCK keeps a FIFO there
  // from blocking the open.
  const UniqueFd file(
      ::openat(dir_fd->get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) {
    return 0;
  }
  // One byte more than a stamp may hold tells a longer file.
  char buffer[kMaxSignedOutAtBytes + 1];
  std::size_t size = 0;
  while (size < sizeof buffer) {
    const ssize_t count = ::read(file.get(), buffer + size, sizeof buffer - size);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return 0;
    }
    if (count == 0) {
      break;
    }
    size += static_cast<std::size_t>(count);
  }
  if (size > kMaxSignedOutAtBytes) {
    return 0;
  }
  return parse_signed_out_at(std::string_view(buffer, size));
}

}  // namespace signin
