#include "src/main/download_commands.h"

#include "framework/args.h"
#include "platform/process_starter.h"
#include "platform/temporary_directory.h"
#include "src/main/download_slot.h"
#include "src/main/self_update.h"

namespace shell {
namespace {

using framework::Invoke;
using framework::Json;

template <class Slot>
CommandResult run_begin(const Invoke& call, std::string_view folder_name) {
  auto slot = framework::args::state<Slot>(call);
  if (!slot) {
    return std::unexpected(std::move(slot.error()));
  }
  auto filename = framework::args::text(call, "filename");
  if (!filename) {
    return std::unexpected(std::move(filename.error()));
  }
  auto total = framework::args::optional_u64(call, "total");
  if (!total) {
    return std::unexpected(std::move(total.error()));
  }
  auto path =
      begin_download(**slot, platform::temporary_directory() / folder_name, *filename, *total);
  if (!path) {
    return std::unexpected(std::move(path.error()));
  }
  return Json(std::move(*path));
}

}  // namespace

CommandResult run_orvik_update_begin(const Invoke& call) {
  return run_begin<UpdateDownload>(call, kUpdateFolderName);
}

CommandResult run_orvik_fennet_begin(const Invoke& call) {
  return run_begin<FennetDownload>(call, kFennetFolderName);
}

CommandResult run_orvik_update_chunk(const Invoke& call) {
  auto slot = framework::args::state<UpdateDownload>(call);
  if (!slot) {
    return std::unexpected(std::move(slot.error()));
  }
  auto data = framework::args::text(call, "data");
  if (!data) {
    return std::unexpected(std::move(data.error()));
  }
  auto received = orvik_update_chunk(call.app, **slot, *data);
  if (!received) {
    return std::unexpected(std::move(received.error()));
  }
  return Json(*received);
}

CommandResult run_orvik_fennet_chunk(const Invoke& call) {
  auto slot = framework::args::state<FennetDownload>(call);
  if (!slot) {
    return std::unexpected(std::move(slot.error()));
  }
  auto data = framework::args::text(call, "data");
  if (!data) {
    return std::unexpected(std::move(data.error()));
  }
  auto count = append_chunk(**slot, *data);
  if (!count) {
    return std::unexpected(std::move(count.error()));
  }
  return Json(count->received);
}

CommandResult run_orvik_fennet_cancel(const Invoke& call) {
  auto slot = framework::args::state<FennetDownload>(call);
  if (!slot) {
    return std::unexpected(std::move(slot.error()));
  }
  cancel_download(**slot);
  return Json(nullptr);
}

CommandResult run_orvik_update_install(const Invoke& call) {
  auto slot = framework::args::state<UpdateDownload>(call);
  if (!slot) {
    return std::unexpected(std::move(slot.error()));
  }
  auto path = orvik_update_install(call.app, **slot, platform::system_process_starter(),
                                   start_exit_after_update_thread);
  if (!path) {
    return std::unexpected(std::move(path.error()));
  }
  return Json(std::move(*path));
}

}  // namespace shell
