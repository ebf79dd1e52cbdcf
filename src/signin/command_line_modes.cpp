#include "src/signin/command_line_modes.h"

#include "desktop-shell/shared-signin/src/net/sign_out_everywhere.h"
#include "desktop-shell/shared-signin/src/net/signin_context.h"
#include "desktop-shell/shared-signin/src/net/vault.h"

namespace shell {
namespace {
constexpr int kSignoutFailedExitCode = 2;
}  // namespace

ModeOutcome signin_state_mode() {
  signin::SigninContext context = signin::signin_context();
  auto loaded = signin::load_shared_record(context.vault_ids);
  const bool signed_in = loaded && loaded->has_value();
  return {.line =
              std::string("shared sign-in: ") + (signed_in ? "signed in" : "signed out") + "\n"};
}

ModeOutcome signout_mode() {
  signin::SigninContext context = signin::signin_context();
  auto result = signin::sign_out_everywhere(context);
  if (!result) {
    return {.to_stderr = true,
            .line = "shared sign-in: sign-out failed (" + result.error().code() + ")\n",
            .exit_code = kSignoutFailedExitCode};
  }
  return {.line = std::string("shared sign-in: signed out (") +
                  (*result ? "record removed" : "no record") + ")\n"};
}

}  // namespace shell
