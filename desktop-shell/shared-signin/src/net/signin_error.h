// The failure of a shared sign-in operation and the code that stands for it.
#pragma once

#include <string>
#include <string_view>

#include "desktop-shell/shared-signin/src/net/net_error.h"

namespace signin {

struct SigninError {
  enum class Kind { Busy, Refused, NoVault, Other };

  Kind kind = Kind::Other;
  // The code of an Other failure: "bad-token", "bad-ticket", "unavailable" or "bad-reply".
  std::string other_code;

  static SigninError busy() { return {Kind::Busy, {}}; }
  static SigninError refused() { return {Kind::Refused, {}}; }
  static SigninError no_vault() { return {Kind::NoVault, {}}; }
  static SigninError other(std::string_view code) { return {Kind::Other, std::string(code)}; }
  // Refused stays Refused; Unavailable and BadReply become Other "unavailable" and "bad-reply".
  static SigninError from(NetError error);

  // "busy", "refused", "no-vault", or the code of an Other failure.
  std::string code() const;

  friend bool operator==(const SigninError&, const SigninError&) = default;
};

}  // namespace signin
