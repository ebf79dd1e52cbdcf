// The shared sign-in's log: one line per outcome on stderr.
#pragma once

#include <string_view>

namespace shell {

// Writes "[orvik-signin] " + message + a line feed to stderr in one write. Never carries a token,
// ticket or record.
void log_signin(std::string_view message);

}  // namespace shell
