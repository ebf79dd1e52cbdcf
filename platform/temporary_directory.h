// The folder for temporary files.
#pragma once

#include <filesystem>

namespace platform {

// $TMPDIR when it is set and not empty, else /tmp.
std::filesystem::path temporary_directory();

}  // namespace platform
