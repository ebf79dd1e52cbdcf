/*
 * Works out where the sign-in directory lies from the environment alone, without touching the
 * disk. An explicit setting wins; otherwise a hash of the home path goes into the folder name, so
 * users with different homes get different names in a shared base.
 */
#include "desktop-shell/shared-signin/src/net/signin_dir.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/text/utf.h"
#include "platform/temporary_directory.h"

namespace signin {

namespace {

// The value of an environment variable; empty when it is missing (empty counts as unset).
std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

}  // namespace

std::uint32_t home_hash(std::string_view home) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : home) {
    // The cast keeps bytes from 0x80 up from being sign-extended and changing the hash's upper
    // bits.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return static_cast<std::uint32_t>(hash);
}

SigninDir signin_dir() {
  const std::string_view configured = environment("ORVIK_SIGNIN_DIR");
  if (!configured.empty()) {
    return SigninDir{std::filesystem::path(configured), true};
  }
  const std::string_view runtime = environment("XDG_RUNTIME_DIR");
  const std::filesystem::path base =
      runtime.empty() ? platform::temporary_directory() : std::filesystem::path(runtime);
  std::string_view home = environment("HOME");
  // A home path that is not valid UTF-8 is hashed as if empty.
  if (core::text::utf8_with_replacement(home) != home) {
    home = {};
  }
  char name[32];
  std::snprintf(name, sizeof name, "orvik-signin-%08x", home_hash(home));
  return SigninDir{base / name};
}

}  // namespace signin
