#include "desktop-shell/shared-signin/src/net/private_dir.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <vector>

namespace signin {

std::string system_error_text(int errno_value) {
  return std::generic_category().message(errno_value);
}

namespace {

// path without trailing "/" (the root stays "/"), so that "dir/" and "dir" name the same entry.
std::string without_trailing_slashes(const std::filesystem::path& path) {
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') {
    text.pop_back();
  }
  return text;
}

// Whether gid is this user's private group (named as the user, the user's primary group, no
// other member), as a umask of 002 assumes: then a group write bit opens the directory to nobody
// else.
bool is_private_group_of_user(gid_t gid) {
  const uid_t uid = ::geteuid();
  std::vector<char> buffer(16384);
  passwd user{};
  passwd* found_user = nullptr;
  if (::getpwuid_r(uid, &user, buffer.data(), buffer.size(), &found_user) != 0 ||
      found_user == nullptr || user.pw_gid != gid) {
    return false;
  }
  const std::string user_name = user.pw_name;
  group entry{};
  group* found_group = nullptr;
  std::vector<char> group_buffer(65536);
  if (::getgrgid_r(gid, &entry, group_buffer.data(), group_buffer.size(), &found_group) != 0 ||
      found_group == nullptr || user_name != entry.gr_name) {
    return false;
  }
  for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member) {
    if (user_name != *member) {
      return false;
    }
  }
  return true;
}

// Whether another user can write to a directory of this user with this status.
bool writable_by_others(const struct stat& status) {
  if ((status.st_mode & S_IWOTH) != 0) {
    return true;
  }
  return (status.st_mode & S_IWGRP) != 0 && !is_private_group_of_user(status.st_gid);
}

std::mutex refusal_mutex;
// The reason of the last refusal logged; cleared when a default directory passes.
std::string last_refusal;

// The refusal, logged as the caller asks.
std::unexpected<std::string> refused(std::string reason, RefusalLog log) {
  std::lock_guard lock(refusal_mutex);
  if (log == RefusalLog::Always || reason != last_refusal) {
    const std::string line = "[orvik-signin] sign-in folder refused: " + reason + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    last_refusal = reason;
  }
  return std::unexpected(std::move(reason));
}

void passed() {
  std::lock_guard lock(refusal_mutex);
  last_refusal.clear();
}

}  // namespace

std::expected<UniqueFd, std::string> open_private_dir(const SigninDir& dir, DirMode mode,
                                                      RefusalLog log) {
  if (dir.path.empty()) {
    return std::unexpected("the sign-in directory is empty");
  }
  const std::string path = without_trailing_slashes(dir.path);
  if (mode == DirMode::CreateMissing) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
      std::error_code error;
      std::filesystem::create_directories(parent, error);
      if (error) {
        return std::unexpected(parent.string() + ": " + error.message());
      }
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(path + ": " + system_error_text(errno));
    }
  }
  if (dir.named) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
      return std::unexpected(path + ": " + system_error_text(errno));
    }
    return fd;
  }
  // A link is followed only when it is this user's own: one that another user planted (in a
  // shared temporary folder) is refused.
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) {
    return std::unexpected(path + ": " + system_error_text(errno));
  }
  if (S_ISLNK(entry.st_mode) && entry.st_uid != ::geteuid()) {
    return refused(path + ": a link of another user", log);
  }
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) {
    return std::unexpected(path + ": " + system_error_text(errno));
  }
  // The checks hold for the directory finally opened.
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    return std::unexpected(path + ": " + system_error_text(errno));
  }
  if (!S_ISDIR(status.st_mode)) {
    return std::unexpected(path + ": not a directory");
  }
  if (status.st_uid != ::geteuid()) {
    return refused(path + ": owned by another user", log);
  }
  // Others may read it (a directory made with the usual 0755, or 0775 with the user's private
  // group), never write to it.
  if (writable_by_others(status)) {
    return refused(path + ": writable by other users", log);
  }
  passed();
  return fd;
}

}  // namespace signin
