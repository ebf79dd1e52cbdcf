#include "framework/commands/builtin_commands.h"

namespace framework::commands {

std::span<const BuiltinCommand> window() {
  return {};
}

}  // namespace framework::commands
