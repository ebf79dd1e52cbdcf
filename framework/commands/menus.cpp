#include "framework/commands/builtin_commands.h"

namespace framework::commands {

std::span<const BuiltinCommand> menus() {
  return {};
}

}  // namespace framework::commands
