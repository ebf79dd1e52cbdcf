// The name under which the desktop groups this program's windows.
#pragma once

#include <string_view>

namespace platform {

// Sets the program name (and so the windows' class) to the application identifier.
void set_process_identity(std::string_view application_identifier);

}  // namespace platform
