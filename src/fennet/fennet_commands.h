// The router's entries of the add-on commands: each reads its arguments from the call and runs
// its body.
#pragma once

#include "framework/invoke.h"
#include "src/main/command_router.h"

namespace fennet {

// The two asynchronous commands answer the call themselves when their blocking work ends.
void start_orvik_fennet_install(framework::Invoke&& call);
void start_orvik_fennet_installed(framework::Invoke&& call);
shell::CommandResult run_orvik_fennet_launch(const framework::Invoke& call);

}  // namespace fennet
