// A process starter that records what it is asked to start and starts nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/process_starter.h"

namespace shell_test {

class RecordingStarter final : public platform::ProcessStarter {
 public:
  std::vector<platform::ProcessCommand> ran;
  std::vector<platform::ProcessCommand> detached;
  std::string start_error;  // when not empty, every start fails with it

  std::expected<platform::Finished, std::string> run(
      const platform::ProcessCommand& command) override {
    ran.push_back(command);
    if (!start_error.empty()) {
      return std::unexpected(start_error);
    }
    return platform::Finished{.exit_code = 0};
  }
  std::expected<void, std::string> start_detached(
      const platform::ProcessCommand& command) override {
    detached.push_back(command);
    if (!start_error.empty()) {
      return std::unexpected(start_error);
    }
    return {};
  }
};

}  // namespace shell_test
