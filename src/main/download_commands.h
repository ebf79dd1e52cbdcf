// The router's entries of the download commands: each reads its arguments from the call, in the
// order of the command table, and runs its body.
#pragma once

#include "framework/invoke.h"
#include "src/main/command_router.h"

namespace shell {

CommandResult run_orvik_update_begin(const framework::Invoke& call);
CommandResult run_orvik_update_chunk(const framework::Invoke& call);
CommandResult run_orvik_update_install(const framework::Invoke& call);
CommandResult run_orvik_fennet_begin(const framework::Invoke& call);
CommandResult run_orvik_fennet_chunk(const framework::Invoke& call);
CommandResult run_orvik_fennet_cancel(const framework::Invoke& call);

}  // namespace shell
