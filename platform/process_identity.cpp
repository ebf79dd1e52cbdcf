#include "platform/process_identity.h"

#include <glib.h>

#include <string>

namespace platform {

void set_process_identity(std::string_view application_identifier) {
  const std::string name(application_identifier);
  g_set_prgname(name.c_str());
}

}  // namespace platform
