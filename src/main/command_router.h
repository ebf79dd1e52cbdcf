// The one handler of page commands: picks the command by its exact name, reads its arguments and
// answers the call with the body's value or error text.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "framework/invoke.h"
#include "framework/json.h"

namespace shell {

using CommandResult = std::expected<framework::Json, std::string>;

enum class CommandKind {
  synchronous,   // runs within the router call, on the page-call thread
  asynchronous,  // runs as a detached task of the shared runtime
};

// One served command: its name, how it runs, and the entry that reads its arguments from the call
// and runs its body.
struct CommandRow {
  std::string_view name;
  CommandKind kind;
  CommandResult (*run)(const framework::Invoke& call);
  // Set in place of run on an asynchronous row whose body hands its work on (to the blocking
  // pool) and answers the call itself when that work ends, so no worker thread waits for it.
  void (*start)(framework::Invoke&& call) = nullptr;
};

// The commands that the shell serves.
std::span<const CommandRow> command_table();

// Serves call by the row whose name equals the command name byte for byte. A synchronous row is
// answered before this returns; an asynchronous one is moved into a task of the shared runtime.
// Returns false, leaving the call unanswered, when no row has the name.
bool route_command(std::span<const CommandRow> table, framework::Invoke&& call);

// route_command with the shell's table.
bool command_router(framework::Invoke&& call);

// The registered handler; holds nothing.
struct CommandRouter {
  bool operator()(framework::Invoke&& call) const { return command_router(std::move(call)); }
};

}  // namespace shell
