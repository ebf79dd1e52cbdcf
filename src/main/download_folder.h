// The files of page-fed downloads, in folders directly under the shared temporary directory.
// Another local user may have made the folder's name first, so only a real folder of this user,
// closed to everyone else, is used, and no file in it is opened through a symbolic link.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace shell {

// Creates the missing parents of file's folder, the folder itself with mode 0700, and the file
// empty (mode 0600; an existing file is truncated). Fails with the system's text, or with a text
// naming the folder when it is a symbolic link, not a folder of this user or open to others.
std::expected<void, std::string> create_download_file(const std::filesystem::path& file);

// Appends bytes to file, which must still exist. Fails as above.
std::expected<void, std::string> append_to_download_file(const std::filesystem::path& file,
                                                         std::span<const std::uint8_t> bytes);

// The system's text for errno_value.
std::string system_error_text(int errno_value);

}  // namespace shell
