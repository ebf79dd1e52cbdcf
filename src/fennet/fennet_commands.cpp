#include "src/fennet/fennet_commands.h"

#include "framework/args.h"
#include "framework/runtime.h"
#include "platform/process_starter.h"
#include "src/fennet/fennet_install.h"
#include "src/fennet/fennet_launch.h"
#include "src/fennet/installed_products.h"

namespace fennet {

using framework::Invoke;
using framework::Json;
using shell::CommandResult;

CommandResult run_orvik_fennet_install(const Invoke& call) {
  auto slot = framework::args::state<shell::FennetDownload>(call);
  if (!slot) {
    return std::unexpected(std::move(slot.error()));
  }
  auto kind = framework::args::optional_text(call, "kind");
  if (!kind) {
    return std::unexpected(std::move(kind.error()));
  }
  auto result = orvik_fennet_install(**slot, *kind, platform::system_process_starter(),
                                     framework::Runtime::shared());
  if (!result) {
    return std::unexpected(std::move(result.error()));
  }
  return installer_exit_json(*result);
}

CommandResult run_orvik_fennet_installed(const Invoke&) {
  return orvik_fennet_installed(platform::system_process_starter(), framework::Runtime::shared());
}

CommandResult run_orvik_fennet_launch(const Invoke& call) {
  auto path = framework::args::text(call, "path");
  if (!path) {
    return std::unexpected(std::move(path.error()));
  }
  auto launched = orvik_fennet_launch(*path, platform::system_process_starter());
  if (!launched) {
    return std::unexpected(std::move(launched.error()));
  }
  return Json(nullptr);
}

}  // namespace fennet
