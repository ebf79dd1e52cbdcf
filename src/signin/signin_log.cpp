#include "src/signin/signin_log.h"

#include <cstdio>
#include <string>

namespace shell {

void log_signin(std::string_view message) {
  std::string line = "[orvik-signin] ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace shell
