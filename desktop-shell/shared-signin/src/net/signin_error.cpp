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

}  // namespace signin
