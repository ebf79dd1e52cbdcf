#include "app/generated_context.h"

#include <gtest/gtest.h>

#include <string>

#include "build_settings.h"
#include "tests/app/app_files.h"

namespace app {
namespace {

using testing_files::be32;
using testing_files::read_app_file;

const framework::Context& context() {
  // value() throws, and so fails the test, when the context cannot be built.
  static const framework::Context built = generated_context().value();
  return built;
}

TEST(GeneratedContextTest, Identity) {
  const framework::Config& config = context().config;
  EXPECT_EQ(config.product_name, "Orvik-ovel-dwell-pa");
  EXPECT_EQ(config.version, "1.2.0");
  EXPECT_EQ(config.identifier, build_settings::kAppIdentifier);
  // Four labels: a top-level-domain label, the maker's name, "desktop" and the panel id.
  const std::size_t first_dot = config.identifier.find('.');
  ASSERT_NE(first_dot, std::string_view::npos);
  EXPECT_GT(first_dot, 0u);
  EXPECT_EQ(config.identifier.substr(first_dot), ".orvik.desktop.ovel-dwell-pa");
  EXPECT_EQ(config.publisher, std::nullopt);
  EXPECT_EQ(config.dist_dir, "../dist-stub");
  EXPECT_TRUE(config.global_page_api);
}

TEST(GeneratedContextTest, PackageInformation) {
  const framework::PackageInfo& package = context().package;
  EXPECT_EQ(package.name, "Orvik-ovel-dwell-pa");
  EXPECT_EQ(package.version, (framework::SemVer{1, 2, 0, "", ""}));
  EXPECT_EQ(package.version.to_string(), "1.2.0");
  EXPECT_EQ(package.authors, "Orvik");
  EXPECT_EQ(package.description, "Orvik desktop standalone \xe2\x80\x94 ovel-dwell-pa");
  EXPECT_EQ(package.description.size(), 42u);
  EXPECT_EQ(package.code_name, "orvik_ovel_dwell_pa");
}

TEST(GeneratedContextTest, IconListInOrderAndEveryFileHasItsSize) {
  EXPECT_EQ(context().config.icons,
            (std::vector<std::string_view>{"desktop-icons/32x32.png", "desktop-icons/128x128.png",
                                           "desktop-icons/128x128@2x.png", "desktop-icons/icon.png",
                                           "desktop-icons/icon.ico"}));
  const std::pair<const char*, std::uint32_t> pngs[] = {{"desktop-icons/32x32.png", 32},
                                                        {"desktop-icons/128x128.png", 128},
                                                        {"desktop-icons/128x128@2x.png", 256},
                                                        {"desktop-icons/icon.png", 512}};
  for (const auto& [path, side] : pngs) {
    const auto bytes = read_app_file(path);
    ASSERT_GT(bytes.size(), 33u) << path;
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR") << path;
    EXPECT_EQ(be32(bytes, 16), side) << path;
    EXPECT_EQ(be32(bytes, 20), side) << path;
    EXPECT_EQ(bytes[25], 6) << path << ": not RGBA";
  }
}

TEST(GeneratedContextTest, AssetTableHoldsOnlyThePlaceholderPage) {
  const framework::EmbeddedAssets& assets = context().assets;
  ASSERT_EQ(assets.entries().size(), 1u);
  EXPECT_EQ(assets.entries()[0].path, "/index.html");
  const auto page = assets.load("/index.html");
  ASSERT_TRUE(page.has_value()) << page.error();
  const auto file = read_app_file("dist-stub/index.html");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(*page, file);
  EXPECT_EQ(page->size(), 472u);
  EXPECT_LT(assets.entries()[0].brotli.size(), file.size());
  const std::string text(page->begin(), page->end());
  EXPECT_TRUE(text.starts_with("<!DOCTYPE html>\n<!--"));
  EXPECT_TRUE(text.ends_with("-->\n<html><body></body></html>\n"));
}

TEST(GeneratedContextTest, BuildsTheSameContextEachTime) {
  const auto again = generated_context();
  ASSERT_TRUE(again.has_value()) << again.error();
  // Constant data is referred to, not copied.
  EXPECT_EQ(again->default_window_icon.rgba.data(), context().default_window_icon.rgba.data());
  EXPECT_EQ(again->assets.entries()[0].brotli.data(), context().assets.entries()[0].brotli.data());
  EXPECT_EQ(again->package.description.data(), context().package.description.data());
}

}  // namespace
}  // namespace app
