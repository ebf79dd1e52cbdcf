// The switch of the shared sign-in: ORVIK_SHARED_SIGNIN.
#pragma once

#include <optional>
#include <string_view>

namespace shell {

// Whether a value of ORVIK_SHARED_SIGNIN leaves shared sign-in on: unset (nullopt) or not UTF-8
// is on; otherwise only "0", with Unicode white space around it, is off.
bool shared_signin_enabled_for(std::optional<std::string_view> value);

// Reads ORVIK_SHARED_SIGNIN on every call.
bool shared_signin_enabled();

}  // namespace shell
