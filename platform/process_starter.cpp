#include "platform/process_starter.h"

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform {
namespace {

std::string system_error_text(int error) {
  return std::strerror(error);
}

class FileActions {
 public:
  FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) {
      posix_spawn_file_actions_destroy(&actions_);
    }
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

// Adds the redirection of one standard stream; returns 0 or an errno value.
int redirect(FileActions& actions, ChildOutput output, int target_fd, int pipe_write_fd) {
  switch (output) {
    case ChildOutput::inherit:
      return 0;
    case ChildOutput::discard:
      return posix_spawn_file_actions_addopen(actions.get(), target_fd, "/dev/null", O_WRONLY, 0);
    case ChildOutput::capture:
      return posix_spawn_file_actions_adddup2(actions.get(), pipe_write_fd, target_fd);
  }
  return EINVAL;
}

std::expected<pid_t, std::string> spawn(const ProcessCommand& command, int pipe_write_fd) {
  if (command.program.empty()) {
    return std::unexpected(system_error_text(ENOENT));
  }
  if (command.standard_error == ChildOutput::capture) {
    return std::unexpected(std::string("standard error cannot be captured"));
  }
  FileActions actions;
  if (!actions.ok()) {
    return std::unexpected(system_error_text(ENOMEM));
  }
  if (int error = redirect(actions, command.standard_output, STDOUT_FILENO, pipe_write_fd)) {
    return std::unexpected(system_error_text(error));
  }
  if (int error = redirect(actions, command.standard_error, STDERR_FILENO, pipe_write_fd)) {
    return std::unexpected(system_error_text(error));
  }
  if (command.null_input) {
    if (int error = posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null",
                                                     O_RDONLY, 0)) {
      return std::unexpected(system_error_text(error));
    }
  }

  std::vector<char*> argv;
  argv.reserve(command.arguments.size() + 2);
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const std::string& argument : command.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawnp searches PATH only for a name without "/", as execvp does.
  int error =
      posix_spawnp(&pid, command.program.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (error != 0) {
    return std::unexpected(system_error_text(error));
  }
  return pid;
}

// Waits for pid; fills the exit status or the ending signal.
void wait_for(pid_t pid, Finished& finished) {
  int status = 0;
  pid_t result = 0;
  do {
    result = ::waitpid(pid, &status, 0);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    return;
  }
  if (WIFEXITED(status)) {
    finished.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    finished.signal = WTERMSIG(status);
  }
}

class SystemProcessStarter final : public ProcessStarter {
 public:
  std::expected<Finished, std::string> run(const ProcessCommand& command) override {
    Finished finished;
    if (command.standard_output != ChildOutput::capture) {
      auto pid = spawn(command, -1);
      if (!pid) {
        return std::unexpected(pid.error());
      }
      wait_for(*pid, finished);
      return finished;
    }

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      return std::unexpected(system_error_text(errno));
    }
    UniqueFd read_end(fds[0]);
    UniqueFd write_end(fds[1]);
    auto pid = spawn(command, write_end.get());
    write_end.reset();
    if (!pid) {
      return std::unexpected(pid.error());
    }
    char buffer[4096];
    for (;;) {
      ssize_t count = ::read(read_end.get(), buffer, sizeof buffer);
      if (count > 0) {
        finished.standard_output.append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        break;
      }
    }
    read_end.reset();
    wait_for(*pid, finished);
    return finished;
  }

  std::expected<void, std::string> start_detached(const ProcessCommand& command) override {
    if (command.standard_output == ChildOutput::capture) {
      return std::unexpected(std::string("a detached process cannot have its output captured"));
    }
    auto pid = spawn(command, -1);
    if (!pid) {
      return std::unexpected(pid.error());
    }
    pid_t child = *pid;
    // The started program runs on either way; without a thread to reap it, it is reaped with
    // this process.
    try {
      std::thread([child] {
        Finished ignored;
        wait_for(child, ignored);
      }).detach();
    } catch (const std::system_error&) {
    }
    return {};
  }
};

}  // namespace

ProcessStarter& system_process_starter() {
  static SystemProcessStarter starter;
  return starter;
}

}  // namespace platform
