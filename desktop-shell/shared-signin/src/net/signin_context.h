// What every shared sign-in operation works on; built for one operation and dropped at its end.
#pragma once

#include <chrono>

#include "desktop-shell/shared-signin/src/net/signin_client.h"
#include "desktop-shell/shared-signin/src/net/signin_dir.h"
#include "desktop-shell/shared-signin/src/net/vault.h"

namespace signin {

// How long an operation waits for the device lock.
inline constexpr std::chrono::seconds kSigninLockTimeout{3};

struct SigninContext {
  VaultIds vault_ids;
  SigninDir dir;
  std::chrono::milliseconds lock_timeout;
  SigninClient client;
};

// A context for dir: vault_ids(), the 3-second lock time-out and a new http_client().
inline SigninContext signin_context(SigninDir dir) {
  return SigninContext{.vault_ids = vault_ids(),
                       .dir = std::move(dir),
                       .lock_timeout = kSigninLockTimeout,
                       .client = http_client()};
}

// A context built in the order signin_dir(), vault_ids(), http_client().
inline SigninContext signin_context() {
  return signin_context(signin_dir());
}

}  // namespace signin
