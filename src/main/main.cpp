// The program's entry: the application context, the process identity, the run chosen by the
// command line, and in the window mode the application with its main window.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/generated_context.h"
#include "framework/builder.h"
#include "platform/fatal_stop.h"
#include "platform/process_exit.h"
#include "platform/process_identity.h"
#include "platform/process_starter.h"
#include "src/main/app_title.h"
#include "src/main/command_router.h"
#include "src/main/launch_mode.h"
#include "src/main/setup.h"
#include "src/main/start_address.h"
#include "src/main/startup_thread.h"
#include "src/main/webkit_environment.h"
#include "src/signin/command_line_modes.h"
#include "web/scripts.h"

namespace shell {
namespace {

// Runs on the start-up thread; a context that cannot be built stops the process there.
framework::Context context_thread_body() {
  auto context = app::generated_context();
  if (!context) {
    platform::fatal_stop(context.error());
  }
  return std::move(*context);
}

// The start-up hook: runs setup once with the title it owns and the start address it refers to.
class SetupClosure {
 public:
  SetupClosure(std::string title, const std::string& start_address)
      : title_(std::move(title)), start_address_(&start_address) {}

  std::expected<void, std::string> operator()(framework::App& app) {
    return setup(app, std::move(title_), *start_address_, platform::system_process_starter(),
                 web::as_text(web::bridge_script()));
  }

 private:
  std::string title_;
  const std::string* start_address_;
};

// Prints the mode's one line and ends the process with its code.
[[noreturn]] void run_command_line_mode(LaunchMode mode) {
  const ModeOutcome outcome =
      mode == LaunchMode::signin_state ? signin_state_mode() : signout_mode();
  std::FILE* stream = outcome.to_stderr ? stderr : stdout;
  std::fwrite(outcome.line.data(), 1, outcome.line.size(), stream);
  std::fflush(stream);
  platform::exit_process(outcome.exit_code);
}

int run(int argc, char** argv) {
  std::optional<framework::Context> context;
  run_on_startup_thread([&context] { context.emplace(context_thread_body()); });

  platform::set_process_identity(context->config.identifier);

  const std::vector<std::string> arguments(argv, argv + argc);
  const LaunchMode mode = choose_launch_mode(arguments);
  if (mode != LaunchMode::window) {
    run_command_line_mode(mode);
  }

  set_webkit_environment();
  // Kept for the life of the process; threads that outlive main's frame may still read it.
  static const std::string* const start_address = new std::string(choose_start_address(arguments));
  std::string title = app_title();

  framework::Builder builder(std::move(*context));
  builder.invoke_handler(CommandRouter{}).setup(SetupClosure(std::move(title), *start_address));
  const std::string error = builder.run();
  platform::fatal_stop("error while running orvik desktop shell: " + error);
}

}  // namespace
}  // namespace shell

int main(int argc, char** argv) {
  return shell::run(argc, argv);
}
