/*
 * Assembles the framework context from build constants, the application's own permission grant and
 * two byte arrays embedded by the build. A step that can fail hands its error text back as the
 * unexpected value, so the caller gets a complete context or none. The command tables come from
 * resolving own_grant() against own_manifest().
 */
#include "app/generated_context.h"

#include <cstdint>
#include <span>

#include "app/permission_grant.h"
#include "app/permission_manifest.h"
#include "build_settings.h"

namespace app {

// Embedded by the build (see app/CMakeLists.txt).
std::span<const std::uint8_t> placeholder_page_brotli();
std::span<const std::uint8_t> default_window_icon_rgba();

namespace {

constexpr std::uint32_t kWindowIconSide = 16;

}  // namespace

std::expected<framework::Context, std::string> generated_context() {
  framework::Context context;
  context.config.product_name = kProductName;
  context.config.version = kVersion;
  context.config.identifier = build_settings::kAppIdentifier;
  context.config.publisher = std::nullopt;
  context.config.dist_dir = kDistDir;
  context.config.icons = {"desktop-icons/32x32.png", "desktop-icons/128x128.png",
                          "desktop-icons/128x128@2x.png", "desktop-icons/icon.png",
                          "desktop-icons/icon.ico"};
  context.config.global_page_api = true;

  auto version = framework::parse_semver(kVersion);
  if (!version) {
    return std::unexpected(version.error());
  }
  context.package = {kProductName, std::move(*version), kAuthors, kDescription, kCodeName};

  auto tables = resolve_grant(own_grant(), own_manifest());
  if (!tables) {
    return std::unexpected(tables.error());
  }
  context.permissions = std::move(*tables);

  context.assets = framework::EmbeddedAssets({{kPlaceholderPagePath, placeholder_page_brotli()}});
  const std::span<const std::uint8_t> icon = default_window_icon_rgba();
  // RGBA takes four bytes a pixel, so the icon must hold exactly 16 x 16 x 4 = 1024 bytes. The
  // sides stored below are constants, and data of another length would not match them.
  if (icon.size() != std::size_t{kWindowIconSide} * kWindowIconSide * 4) {
    return std::unexpected("the default window icon is not 16 x 16 RGBA");
  }
  context.default_window_icon = {icon, kWindowIconSide, kWindowIconSide};
  return context;
}

}  // namespace app
