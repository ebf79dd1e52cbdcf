#include "src/fennet/fennet_launch.h"

#include <algorithm>
#include <system_error>

#include "build_settings.h"
#include "core/text/lower_case.h"

namespace fennet {
namespace {

bool names_the_maker(std::string_view path) {
  const std::string lower = core::text::to_lower(path);
  return lower.find("orvik") != std::string::npos ||
         lower.find(build_settings::kMakerNameFa) != std::string::npos;
}

}  // namespace

bool path_less_by_components(const std::filesystem::path& a, const std::filesystem::path& b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](const std::filesystem::path& x, const std::filesystem::path& y) {
        return x.native() < y.native();
      });
}

std::expected<std::filesystem::path, std::string> program_in_folder(
    const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) {
    return std::unexpected(error.message());
  }
  std::vector<std::filesystem::path> candidates;
  for (auto end = std::filesystem::directory_iterator(); entries != end; entries.increment(error)) {
    if (error) {
      break;
    }
    const std::string name = core::text::to_lower(entries->path().filename().native());
    if (name.ends_with(".exe") && !name.starts_with("unins")) {
      candidates.push_back(entries->path());
    }
  }
  if (candidates.empty()) {
    return std::unexpected(std::string(kNoProgramInFolder));
  }
  return *std::ranges::min_element(candidates, path_less_by_components);
}

std::expected<void, std::string> orvik_fennet_launch(std::string_view path,
                                                     platform::ProcessStarter& starter) {
  while (!path.empty() && path.front() == '"') {
    path.remove_prefix(1);
  }
  while (!path.empty() && path.back() == '"') {
    path.remove_suffix(1);
  }
  if (!names_the_maker(path)) {
    return std::unexpected(std::string(kNotAMakerProgram));
  }
  // The system reads a path only up to a zero byte, which would leave the name test behind.
  if (path.find('\0') != std::string_view::npos) {
    return std::unexpected(std::string(kNotInstalled));
  }
  // With "." and ".." resolved the path must still name the maker: it may not walk out of the
  // maker's folder. The resolved path is the one used from here on.
  const std::filesystem::path given = std::filesystem::path(path).lexically_normal();
  if (!names_the_maker(given.native())) {
    return std::unexpected(std::string(kNotInstalled));
  }
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(given, error);
  if (error || !std::filesystem::exists(status)) {
    return std::unexpected(std::string(kNotInstalled));
  }
  std::filesystem::path program = given;
  if (std::filesystem::is_directory(status)) {
    auto found = program_in_folder(given);
    if (!found) {
      return std::unexpected(std::move(found.error()));
    }
    program = std::move(*found);
  }
  return starter.start_detached({.program = "explorer.exe", .arguments = {program.string()}});
}

}  // namespace fennet
