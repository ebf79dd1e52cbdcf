// Starting one of the maker's installed programs by its path or its folder.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_starter.h"

namespace fennet {

inline constexpr std::string_view kNotAMakerProgram = "not a Orvik program";
inline constexpr std::string_view kNotInstalled = "not installed";
inline constexpr std::string_view kNoProgramInFolder = "no program in this folder";

// Whether a, component by component and each component byte by byte, sorts before b.
bool path_less_by_components(const std::filesystem::path& a, const std::filesystem::path& b);

// The program to start in a folder: of the entries whose lower-cased name ends with ".exe" and
// does not begin with "unins", the first by path_less_by_components. Fails with the system's text
// when the folder cannot be listed, and with kNoProgramInFolder when no entry qualifies.
std::expected<std::filesystem::path, std::string> program_in_folder(
    const std::filesystem::path& folder);

// The launch command's body: path (double quotes at its ends removed) must name the maker in Latin
// or Persian script, also with its "." and ".." segments resolved, and exist; a folder gives
// program_in_folder. Started with explorer.exe.
std::expected<void, std::string> orvik_fennet_launch(std::string_view path,
                                                     platform::ProcessStarter& starter);

}  // namespace fennet
