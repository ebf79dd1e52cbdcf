// Everything the framework needs from the build before the application starts. Built once, by
// value; the texts, pixels and compressed assets it refers to are constant data of the executable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "framework/embedded_assets.h"
#include "framework/permission_table.h"
#include "framework/semver.h"

namespace framework {

struct Config {
  std::optional<std::string_view> product_name;
  std::optional<std::string_view> version;
  std::string_view identifier;  // reverse-domain application identifier
  std::optional<std::string_view> publisher;
  std::string_view dist_dir;            // placeholder page folder, relative to the configuration
  std::vector<std::string_view> icons;  // packaging icons, in order
  bool global_page_api = false;         // inject the page API script into every page
};

struct PackageInfo {
  std::string_view name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view code_name;
};

// An RGBA image, four bytes per pixel, rows top to bottom.
struct Image {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct Context {
  Config config;
  PackageInfo package;
  EmbeddedAssets assets;
  Image default_window_icon;
  PermissionTables permissions;
};

}  // namespace framework
