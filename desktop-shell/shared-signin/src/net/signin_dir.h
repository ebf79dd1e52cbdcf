// The per-user sign-in directory where the maker's desktop programs meet: "device.lock" and
// "signed-out-at".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace signin {

struct SigninDir {
  std::filesystem::path path;
  // Named by the user ($ORVIK_SIGNIN_DIR): used as it is, without the owner and write checks
  // that a default folder, which may lie in a shared temporary folder, has to pass.
  bool named = false;

  friend bool operator==(const SigninDir&, const SigninDir&) = default;
};

// $ORVIK_SIGNIN_DIR as it is (named) when set and not empty; else $XDG_RUNTIME_DIR (or the
// temporary directory) joined with "orvik-signin-" and home_hash of $HOME as 8 lower-case hex
// digits. Creates nothing.
SigninDir signin_dir();

// The low 32 bits of 64-bit FNV-1a over the bytes of home.
std::uint32_t home_hash(std::string_view home);

}  // namespace signin
