// Closing a resource (an image, a menu, a menu item, a tray icon) by its id.
#include <array>

#include "framework/args.h"
#include "framework/commands/builtin_commands.h"
#include "framework/resources.h"

namespace framework::commands {
namespace {

std::expected<Json, std::string> resources_close(const Invoke& call) {
  auto id = args::u64(call, "rid");
  if (!id) {
    return std::unexpected(std::move(id.error()));
  }
  auto closed = call.app.resources().close(call.window.label(), *id);
  if (!closed) {
    return std::unexpected(std::move(closed.error()));
  }
  return Json(nullptr);
}

constexpr std::array kCommands = {
    BuiltinCommand{"resources_close", resources_close},
};

}  // namespace

std::span<const BuiltinCommand> resources() {
  return kCommands;
}

}  // namespace framework::commands
