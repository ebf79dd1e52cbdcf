#include "src/main/webkit_environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fatal_stop.h"

namespace shell {

void set_webkit_environment() {
  for (std::string_view variable : kWebkitEnvironmentVariables) {
    const std::string name(variable);
    // overwrite = 0 keeps a value that is already there.
    if (::setenv(name.c_str(), "1", 0) != 0) {
      platform::fatal_stop("unable to set " + name + ": " + std::strerror(errno));
    }
  }
}

}  // namespace shell
