// Helper processes for the device lock tests.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

extern char** environ;

namespace signin::lock_test {

// A started helper process; killed and reaped at the end of its scope if still running.
class Helper {
 public:
  explicit Helper(const std::vector<std::string>& args, bool capture_stdout = false) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(LOCK_CONTENDER));
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_fds[2] = {-1, -1};
    if (capture_stdout) {
      EXPECT_EQ(::pipe(pipe_fds), 0);
      posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    }
    EXPECT_EQ(posix_spawn(&pid_, LOCK_CONTENDER, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    if (capture_stdout) {
      ::close(pipe_fds[1]);
      stdout_fd_ = pipe_fds[0];
    }
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;
  ~Helper() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (stdout_fd_ >= 0) {
      ::close(stdout_fd_);
    }
  }

  // The first line of its standard output (without the line break).
  std::string read_line() {
    std::string line;
    char c = 0;
    while (::read(stdout_fd_, &c, 1) == 1 && c != '\n') {
      line.push_back(c);
    }
    return line;
  }

  void kill_now() { ::kill(pid_, SIGKILL); }

  // Its exit code; -1 when it did not exit normally.
  int wait() {
    int status = 0;
    const pid_t reaped = ::waitpid(pid_, &status, 0);
    pid_ = -1;
    if (reaped < 0 || !WIFEXITED(status)) {
      return -1;
    }
    return WEXITSTATUS(status);
  }

 private:
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
};

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace signin::lock_test
