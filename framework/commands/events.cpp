// The event commands behind the page API's listen and emit. Their bodies live with the app core's
// listener storage, which serves every name of this table.
#include <array>

#include "framework/commands/builtin_commands.h"

namespace framework::commands {
namespace {

constexpr std::array kCommands = {
    BuiltinCommand{"event_listen"},
    BuiltinCommand{"event_unlisten"},
    BuiltinCommand{"event_emit"},
    BuiltinCommand{"event_emit_to"},
};

}  // namespace

std::span<const BuiltinCommand> events() {
  return kCommands;
}

}  // namespace framework::commands
