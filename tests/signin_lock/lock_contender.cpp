// Helper process of the device lock tests.
//   lock_contender contend DIR ROUNDS COUNTER  take the lock ROUNDS times; inside, check that
//                                              nobody else is inside and add 1 to COUNTER
//   lock_contender hold DIR                    take the lock, print "held", wait to be killed
// Exit codes: 0 done, 2 usage, 3 someone else was inside, 4 the lock was not had.
#include <fcntl.h>
#include <unistd.h>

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

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "contend" && argc == 5) {
    return contend(signin::SigninDir{argv[2]}, std::atoi(argv[3]), argv[4]);
  }
  if (mode == "hold" && argc == 3) {
    return hold(signin::SigninDir{argv[2]});
  }
  return 2;
}
