#include "framework/commands/builtin_commands.h"

namespace framework::commands {

std::span<const BuiltinCommand> paths() {
  return {};
}

}  // namespace framework::commands
