#include "desktop-shell/shared-signin/src/net/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "desktop-shell/shared-signin/src/net/private_dir.h"

namespace signin {

namespace {

constexpr long kNanosPerSecond = 1'000'000'000;
constexpr auto kReleaseGuardWait = std::chrono::milliseconds(200);

// Excludes the deleters of lock files from each other: a waiter that deletes a stale file and a
// holder that deletes its own file both hold this advisory lock on the directory between
// looking at the file and unlinking it, so neither deletes a file created in between.
class DeleteGuard {
 public:
  // Tries once when wait is zero, else polls until wait has passed.
  DeleteGuard(int dir_fd, std::chrono::milliseconds wait) : dir_fd_(dir_fd) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
      if (::flock(dir_fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Locked;
        return;
      }
      if (errno == EINTR) {
        continue;
      }
      if (errno != EWOULDBLOCK) {
        state_ = State::Unsupported;  // a file system without flock: go on unguarded
        return;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  DeleteGuard(const DeleteGuard&) = delete;
  DeleteGuard& operator=(const DeleteGuard&) = delete;
  ~DeleteGuard() {
    if (state_ == State::Locked) {
      ::flock(dir_fd_, LOCK_UN);
    }
  }
  // Whether deleting may go on: the guard is held, or the file system has none.
  bool may_delete() const { return state_ != State::Busy; }

 private:
  enum class State { Busy, Locked, Unsupported };
  int dir_fd_;
  State state_ = State::Busy;
};

timespec wall_clock_now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// Deletes the lock file when it is stale. True when the lock file is gone (so the caller tries
// again at once); false when it is fresh, unreadable, or could not be deleted.
bool delete_if_stale(int dir_fd, const char* name) {
  const DeleteGuard guard(dir_fd, std::chrono::milliseconds(0));
  if (!guard.may_delete()) {
    return false;
  }
  struct stat status {};
  if (::fstatat(dir_fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  if (!lock_is_stale(status.st_mtim, wall_clock_now())) {
    return false;
  }
  return ::unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT;
}

void write_process_id(int fd) {
  const std::string pid = std::to_string(::getpid());
  std::size_t written = 0;
  while (written < pid.size()) {
    const ssize_t result = ::write(fd, pid.data() + written, pid.size() - written);
    if (result < 0 && errno == EINTR) {
      continue;
    }
    if (result <= 0) {
      return;  // the content is informational; a failed write is ignored
    }
    written += static_cast<std::size_t>(result);
  }
}

}  // namespace

bool lock_is_stale(const timespec& last_write, const timespec& now) {
  long long seconds = 0;
  if (__builtin_sub_overflow(static_cast<long long>(now.tv_sec),
                             static_cast<long long>(last_write.tv_sec), &seconds)) {
    return now.tv_sec > last_write.tv_sec;
  }
  const long long limit = kDeviceLockStaleAfter.count();
  if (seconds > limit + 1) {
    return true;
  }
  if (seconds < limit - 1) {
    return false;
  }
  const long long nanos = seconds * kNanosPerSecond + (now.tv_nsec - last_write.tv_nsec);
  return nanos > limit * kNanosPerSecond;
}

// What a holder owns: the directory and its lock file open, the file's identity, and the
// heartbeat thread that keeps the file fresh.
struct DeviceLock::Hold {
  UniqueFd dir;
  UniqueFd file;
  dev_t device = 0;
  ino_t inode = 0;

  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::thread heartbeat;

  // False when the thread cannot be started.
  bool start_heartbeat() {
    try {
      heartbeat = std::thread([this] {
        std::unique_lock lock(mutex);
        while (!wake.wait_for(lock, kDeviceLockHeartbeat, [this] { return stopping; })) {
          ::futimens(file.get(), nullptr);
        }
      });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  void stop_heartbeat() {
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    if (heartbeat.joinable()) {
      heartbeat.join();
    }
  }
};

DeviceLock::DeviceLock(std::filesystem::path path, std::unique_ptr<Hold> hold)
    : path_(std::move(path)), held_(true), hold_(std::move(hold)) {}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)),
      held_(std::exchange(other.held_, false)),
      hold_(std::move(other.hold_)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    release_device_lock(*this);
    path_ = std::move(other.path_);
    held_ = std::exchange(other.held_, false);
    hold_ = std::move(other.hold_);
  }
  return *this;
}

DeviceLock::~DeviceLock() {
  release_device_lock(*this);
}

std::expected<DeviceLock, LockError> acquire_device_lock(const SigninDir& dir,
                                                         std::chrono::milliseconds timeout) {
  auto dir_fd = open_private_dir(dir, DirMode::CreateMissing);
  if (!dir_fd) {
    return std::unexpected(LockError{LockError::Kind::Io, std::move(dir_fd.error())});
  }
  const std::string name(kDeviceLockFileName);
  const auto start = std::chrono::steady_clock::now();
  while (true) {
    UniqueFd file(::openat(dir_fd->get(), name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file) {
      write_process_id(file.get());
      auto hold = std::make_unique<DeviceLock::Hold>();
      struct stat status {};
      if (::fstat(file.get(), &status) == 0) {
        hold->device = status.st_dev;
        hold->inode = status.st_ino;
      }
      hold->dir = std::move(*dir_fd);
      hold->file = std::move(file);
      if (!hold->start_heartbeat()) {
        // Unrefreshed, the file would pass for a live holder's: it goes again at once.
        ::unlinkat(hold->dir.get(), name.c_str(), 0);
        return std::unexpected(
            LockError{LockError::Kind::Io, "the device lock's heartbeat thread cannot be started"});
      }
      return DeviceLock(dir.path / kDeviceLockFileName, std::move(hold));
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno != EEXIST) {
      return std::unexpected(
          LockError{LockError::Kind::Io,
                    (dir.path / kDeviceLockFileName).string() + ": " + system_error_text(errno)});
    }
    if (delete_if_stale(dir_fd->get(), name.c_str())) {
      continue;
    }
    if (std::chrono::steady_clock::now() - start >= timeout) {
      return std::unexpected(LockError{LockError::Kind::Busy, "the device lock is held"});
    }
    std::this_thread::sleep_for(kDeviceLockPollInterval);
  }
}

void release_device_lock(DeviceLock& lock) {
  if (!lock.held_) {
    return;
  }
  lock.held_ = false;
  DeviceLock::Hold& hold = *lock.hold_;
  hold.stop_heartbeat();
  {
    // A waiter deletes only stale files and the heartbeat kept this one fresh, so nobody else
    // deletes it; the guard also keeps a waiter from replacing it between the check and the
    // unlink. Only our own file is deleted, never a later holder's.
    const DeleteGuard guard(hold.dir.get(), kReleaseGuardWait);
    const std::string name(kDeviceLockFileName);
    struct stat status {};
    if (::fstatat(hold.dir.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        status.st_dev == hold.device && status.st_ino == hold.inode) {
      ::unlinkat(hold.dir.get(), name.c_str(), 0);
    }
  }
  lock.hold_.reset();
}

}  // namespace signin
