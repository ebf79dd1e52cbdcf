// Building and running the application from its context.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "framework/app.h"
#include "framework/invoke.h"

namespace framework {

// Runs once on the main thread when the event loop is ready, before any window exists. An error
// ends the program (fatal stop).
using SetupHook = std::function<std::expected<void, std::string>(App&)>;

class Builder {
 public:
  explicit Builder(Context context);

  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);

  // Builds the application and runs its event loop on the calling (main) thread. Does not return
  // when the application starts: the process ends when the application exits (its last window
  // closed, or App::exit). Returns only the error when the application cannot be built or started.
  std::string run();

 private:
  std::shared_ptr<const Context> context_;
  CommandHandler handler_;
  SetupHook setup_;
};

}  // namespace framework
