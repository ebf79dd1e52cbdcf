#include "framework/commands/builtin_commands.h"

namespace framework::commands {

std::span<const BuiltinCommand> images() {
  return {};
}

}  // namespace framework::commands
