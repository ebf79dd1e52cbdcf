/*
 * Maps failure kinds to code texts and network errors to sign-in failures; neither switch has a
 * default, so compilers can warn when a newly added enumerator is not handled.
 */
#include "desktop-shell/shared-signin/src/net/signin_error.h"

namespace signin {

std::string SigninError::code() const {
  switch (kind) {
    case Kind::Busy:
      return "busy";
    case Kind::Refused:
      return "refused";
    case Kind::NoVault:
      return "no-vault";
    case Kind::Other:
      break;
  }
  return other_code;
}

SigninError SigninError::from(NetError error) {
  switch (error) {
    case NetError::Refused:
      return refused();
    case NetError::Unavailable:
      return other("unavailable");
    case NetError::BadReply:
      break;
  }
  return other("bad-reply");
}

}  // namespace signin
