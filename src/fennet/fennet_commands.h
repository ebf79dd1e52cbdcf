// The router's entries of the add-on commands: each reads its arguments from the call and runs
// its body.
#pragma once

#include "framework/invoke.h"
#include "src/main/command_router.h"

namespace fennet {

shell::CommandResult run_orvik_fennet_install(const framework::Invoke& call);
shell::CommandResult run_orvik_fennet_installed(const framework::Invoke& call);
shell::CommandResult run_orvik_fennet_launch(const framework::Invoke& call);

}  // namespace fennet
