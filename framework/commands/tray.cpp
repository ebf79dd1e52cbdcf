#include "framework/commands/builtin_commands.h"

namespace framework::commands {

std::span<const BuiltinCommand> tray() {
  return {};
}

}  // namespace framework::commands
