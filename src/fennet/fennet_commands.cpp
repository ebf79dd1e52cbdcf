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

void start_orvik_fennet_install(Invoke&& call) {
  auto slot = framework::args::state<shell::FennetDownload>(call);
  if (!slot) {
    call.reply.reject(std::move(slot.error()));
    return;
  }
  auto kind = framework::args::optional_text(call, "kind");
  if (!kind) {
    call.reply.reject(std::move(kind.error()));
    return;
  }
  orvik_fennet_install(**slot, std::move(*kind), platform::system_process_starter(),
                       framework::Runtime::shared(),
                       [reply = call.reply](std::expected<InstallerExit, std::string> result) {
                         if (!result) {
                           reply.reject(std::move(result.error()));
                         } else {
                           reply.resolve(installer_exit_json(*result));
                         }
                       });
}

void start_orvik_fennet_installed(Invoke&& call) {
  orvik_fennet_installed(platform::system_process_starter(), framework::Runtime::shared(),
                         [reply = call.reply](std::expected<Json, std::string> result) {
                           reply.answer(std::move(result));
                         });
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
