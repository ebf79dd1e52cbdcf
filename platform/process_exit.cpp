#include "platform/process_exit.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

void exit_process(int code) {
  // Never released: std::exit must not run twice, nor on two threads at once.
  static std::mutex ending;
  ending.lock();
  std::fflush(nullptr);
  std::exit(code);
}

}  // namespace platform
