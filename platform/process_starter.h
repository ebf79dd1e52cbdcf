// Starting other programs: by name through PATH or by path, with an argument vector (never a shell
// line).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Where a child's standard output or standard error goes.
enum class ChildOutput {
  inherit,  // the parent's own stream
  discard,  // /dev/null
  capture,  // collected into Finished::standard_output (standard output only)
};

struct ProcessCommand {
  // A name without "/" is looked up in PATH; a name with "/" is a path.
  std::string program{};
  // The arguments after the program's name.
  std::vector<std::string> arguments{};
  // Asks for no console window of the child's own. Linux gives a child no window, so it changes
  // nothing.
  bool hidden = false;
  ChildOutput standard_output = ChildOutput::inherit;
  ChildOutput standard_error = ChildOutput::inherit;
  // Standard input from /dev/null instead of the parent's.
  bool null_input = false;
};

struct Finished {
  // The exit status; none when the child was ended by a signal.
  std::optional<int> exit_code{};
  // The signal that ended the child, 0 when it exited.
  int signal = 0;
  // What the child wrote to standard output when it was captured.
  std::string standard_output{};
};

// Starts processes. Command bodies take a ProcessStarter so tests can see what would be started.
class ProcessStarter {
 public:
  virtual ~ProcessStarter() = default;
  // Starts the command and waits for it to end. The error is the system's description of why the
  // program could not be started.
  virtual std::expected<Finished, std::string> run(const ProcessCommand& command) = 0;
  // Starts the command and returns at once; nobody waits for the child (it is reaped in the
  // background so it leaves no zombie).
  virtual std::expected<void, std::string> start_detached(const ProcessCommand& command) = 0;
};

// The starter that really starts processes.
ProcessStarter& system_process_starter();

}  // namespace platform
