// Helper process of the device lock tests.
//   lock_contender contend DIR ROUNDS COUNTER  take the lock ROUNDS times; inside, check that
//                                              nobody else is inside and add 1 to COUNTER
//   lock_contender hold DIR                    take the lock, print "held", wait to be killed
//   lock_contender no-threads DIR              with no room left for a thread's stack, try to take
//                                              the lock; print "held", "busy" or "io", then
//                                              whether the lock file is "left" or "gone"
//                                              (exit code 77 in a sanitizer build)
//   lock_contender group-file FILE DIR         with FILE bound over /etc/group in a mount
//                                              namespace of its own, try to take the lock; print
//                                              "held" or the failure's text (exit code 77 and
//                                              the reason when no such namespace can be had)
// Exit codes: 0 done, 2 usage, 3 someone else was inside, 4 the lock was not had.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "desktop-shell/shared-signin/src/net/device_lock.h"

namespace {

int contend(const signin::SigninDir& dir, int rounds, const std::string& counter) {
  const std::string marker = counter + ".inside";
  for (int round = 0; round < rounds; ++round) {
    auto lock = signin::acquire_device_lock(dir, std::chrono::seconds(60));
    if (!lock) {
      return 4;
    }
    const int inside = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (inside < 0) {
      return 3;
    }
    ::close(inside);
    long value = 0;
    std::ifstream(counter) >> value;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::ofstream(counter, std::ios::trunc) << value + 1;
    ::unlink(marker.c_str());
  }
  return 0;
}

int hold(const signin::SigninDir& dir) {
  auto lock = signin::acquire_device_lock(dir, std::chrono::seconds(10));
  if (!lock) {
    return 4;
  }
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  while (true) {
    ::pause();
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

int without_threads(const signin::SigninDir& dir) {
  if (kSanitized) {
    return 77;  // the sanitizers' own mappings need the address space
  }
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const auto used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
  // A thread stack takes 8 MiB; 1 MiB more leaves room for the lock's own small allocations.
  const rlimit limit{.rlim_cur = used + (1 << 20), .rlim_max = RLIM_INFINITY};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) {
    return 2;
  }
  auto lock = signin::acquire_device_lock(dir, std::chrono::milliseconds(0));
  const char* outcome = lock                                                 ? "held"
                        : lock.error().kind == signin::LockError::Kind::Busy ? "busy"
                                                                             : "io";
  const bool left = ::access((dir.path / signin::kDeviceLockFileName).c_str(), F_OK) == 0;
  std::printf("%s\n%s\n", outcome, left ? "left" : "gone");
  std::fflush(stdout);
  ::_exit(0);  // a held lock would start threads to release
}

bool write_file(const char* path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  file.close();
  return static_cast<bool>(file);
}

// A mount namespace of this process alone: root's own, else one inside a user namespace that
// maps this user's ids to themselves.
std::string enter_mount_namespace() {
  if (::unshare(CLONE_NEWNS) == 0) {
    return "";
  }
  const int as_root = errno;
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    return std::string("no mount namespace: ") + std::strerror(as_root) +
           "; no user namespace: " + std::strerror(errno);
  }
  if (!write_file("/proc/self/setgroups", "deny") ||
      !write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
      !write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
    return "cannot map this user's ids in a user namespace";
  }
  return "";
}

int with_group_file(const char* group_file, const signin::SigninDir& dir) {
  if (const std::string missing = enter_mount_namespace(); !missing.empty()) {
    std::printf("%s\n", missing.c_str());
    return 77;
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount(group_file, "/etc/group", nullptr, MS_BIND, nullptr) != 0) {
    std::printf("cannot bind the group file: %s\n", std::strerror(errno));
    return 2;
  }
  auto lock = signin::acquire_device_lock(dir, std::chrono::milliseconds(0));
  std::printf("%s\n", lock ? "held" : lock.error().text.c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "contend" && argc == 5) {
    return contend(signin::SigninDir{argv[2]}, std::atoi(argv[3]), argv[4]);
  }
  if (mode == "hold" && argc == 3) {
    return hold(signin::SigninDir{argv[2]});
  }
  if (mode == "no-threads" && argc == 3) {
    return without_threads(signin::SigninDir{argv[2]});
  }
  if (mode == "group-file" && argc == 4) {
    return with_group_file(argv[2], signin::SigninDir{argv[3]});
  }
  return 2;
}
