#include "src/main/startup_thread.h"

#include <pthread.h>

#include <cstring>
#include <string>

#include "platform/fatal_stop.h"

namespace shell {
namespace {

void* run_body(void* argument) {
  (*static_cast<std::function<void()>*>(argument))();
  return nullptr;
}

[[noreturn]] void stop_thread_failed(int error) {
  platform::fatal_stop(std::string("unable to create thread with 8MiB stack: ") +
                       std::strerror(error));
}

}  // namespace

void run_on_startup_thread(std::function<void()> body) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes)) {
    stop_thread_failed(error);
  }
  if (int error = pthread_attr_setstacksize(&attributes, kStartupThreadStackBytes)) {
    stop_thread_failed(error);
  }
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, run_body, &body);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    stop_thread_failed(error);
  }
  pthread_join(thread, nullptr);
}

}  // namespace shell
