// The page commands that the framework itself serves, one table per group (one file per group in
// this folder). Their names, in this order, are the one list that both the dispatcher and the
// resolved permission table read.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "framework/invoke.h"
#include "framework/json.h"

namespace framework {

// A command body: reads the call's arguments, answers with a JSON value or the error text. Runs on
// the thread that delivers page calls.
using BuiltinHandler = std::expected<Json, std::string> (*)(const Invoke& call);

// A command with slow work: it takes the call over on the thread that delivers page calls and
// answers it later, from another thread.
using BuiltinTaker = void (*)(Invoke call);

struct BuiltinCommand {
  std::string_view name;
  BuiltinHandler run = nullptr;
  BuiltinTaker take = nullptr;  // instead of `run`
};

struct BuiltinGroup {
  std::string_view name;
  std::span<const BuiltinCommand> commands;
};

// The group tables, each defined in its own file.
namespace commands {
std::span<const BuiltinCommand> app_info();
std::span<const BuiltinCommand> events();
std::span<const BuiltinCommand> images();
std::span<const BuiltinCommand> menus();
std::span<const BuiltinCommand> paths();
std::span<const BuiltinCommand> resources();
std::span<const BuiltinCommand> tray();
std::span<const BuiltinCommand> webview();
std::span<const BuiltinCommand> window();
}  // namespace commands

// Every group, in a fixed order.
std::span<const BuiltinGroup> builtin_groups();
// Every built-in command, group after group.
std::span<const BuiltinCommand> builtin_commands();
// The built-in command of this name; nullptr when the framework does not serve it.
const BuiltinCommand* find_builtin_command(std::string_view name);

}  // namespace framework
