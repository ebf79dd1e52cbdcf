#include "framework/commands/builtin_commands.h"

namespace framework::commands {

std::span<const BuiltinCommand> webview() {
  return {};
}

}  // namespace framework::commands
