#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/generated_context.h"
#include "tests/app/app_files.h"

namespace app {
namespace {

using testing_files::be32;
using testing_files::le;
using testing_files::read_app_file;

struct IcoImage {
  std::uint32_t side = 0;
  std::uint32_t bits = 0;  // bits per pixel in the directory
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

std::vector<IcoImage> ico_directory(const std::vector<std::uint8_t>& ico) {
  std::vector<IcoImage> images;
  for (std::uint32_t i = 0; i < le(ico, 4, 2); ++i) {
    const std::size_t entry = 6 + 16 * std::size_t{i};
    const std::uint32_t side = ico.at(entry) == 0 ? 256 : ico.at(entry);
    images.push_back({side, le(ico, entry + 6, 2), le(ico, entry + 12, 4), le(ico, entry + 8, 4)});
  }
  return images;
}

TEST(WindowIconTest, IconFileHoldsSevenImagesOfThirtyTwoBits) {
  const auto ico = read_app_file("desktop-icons/icon.ico");
  ASSERT_GT(ico.size(), 6u);
  EXPECT_EQ(le(ico, 0, 2), 0u);
  EXPECT_EQ(le(ico, 2, 2), 1u);
  const auto images = ico_directory(ico);
  std::vector<std::uint32_t> sides;
  for (const IcoImage& image : images) {
    sides.push_back(image.side);
    ASSERT_LE(std::size_t{image.offset} + image.length, ico.size());
    const bool png = ico.at(image.offset) == 0x89 && ico.at(image.offset + 1) == 'P';
    EXPECT_EQ(png, image.side == 256) << image.side;
    EXPECT_EQ(image.bits, 32u) << image.side;
    if (png) {
      EXPECT_EQ(std::string(ico.begin() + image.offset + 12, ico.begin() + image.offset + 16),
                "IHDR");
      EXPECT_EQ(be32(ico, image.offset + 16), image.side);
      EXPECT_EQ(be32(ico, image.offset + 20), image.side);
      EXPECT_EQ(ico.at(image.offset + 24), 8) << "8 bits per channel";
      EXPECT_EQ(ico.at(image.offset + 25), 6) << "RGBA";
    } else {
      EXPECT_EQ(le(ico, image.offset, 4), 40u) << image.side;  // BITMAPINFOHEADER
      EXPECT_EQ(le(ico, image.offset + 4, 4), image.side);
      EXPECT_EQ(le(ico, image.offset + 8, 4), 2 * image.side);      // pixels + mask
      EXPECT_EQ(le(ico, image.offset + 14, 2), 32u) << image.side;  // bits per pixel
      EXPECT_EQ(le(ico, image.offset + 16, 4), 0u) << image.side;   // uncompressed
    }
  }
  EXPECT_EQ(sides, (std::vector<std::uint32_t>{16, 24, 32, 48, 64, 128, 256}));
}

TEST(WindowIconTest, DefaultWindowIconHasThePixelsOfTheIconFilesSixteenPixelImage) {
  const auto ico = read_app_file("desktop-icons/icon.ico");
  const auto images = ico_directory(ico);
  ASSERT_FALSE(images.empty());
  ASSERT_EQ(images[0].side, 16u);
  // The DIB's pixels: BGRA, rows bottom-up, after the 40-byte header.
  const std::size_t pixels = images[0].offset + 40;
  std::vector<std::uint8_t> expected;
  for (int row = 15; row >= 0; --row) {
    for (std::size_t x = 0; x < 16; ++x) {
      const std::size_t at = pixels + (static_cast<std::size_t>(row) * 16 + x) * 4;
      expected.insert(expected.end(), {ico.at(at + 2), ico.at(at + 1), ico.at(at), ico.at(at + 3)});
    }
  }

  const auto context = generated_context();
  ASSERT_TRUE(context.has_value()) << context.error();
  const framework::Image& icon = context->default_window_icon;
  EXPECT_EQ(icon.width, 16u);
  EXPECT_EQ(icon.height, 16u);
  ASSERT_EQ(icon.rgba.size(), 1024u);
  EXPECT_EQ(std::vector<std::uint8_t>(icon.rgba.begin(), icon.rgba.end()), expected);
  // The drawing has a transparent corner (top left) and an opaque middle.
  EXPECT_EQ(icon.rgba[3], 0);
  EXPECT_EQ(icon.rgba[(8 * 16 + 8) * 4 + 3], 255);
  // Rows run top to bottom: the lit (yellow) window sits in the upper half of the house.
  const auto yellow_pixels = [&](std::size_t first_row, std::size_t end_row) {
    int count = 0;
    for (std::size_t i = first_row * 16; i < end_row * 16; ++i) {
      count += icon.rgba[i * 4] > icon.rgba[i * 4 + 2] + 60 ? 1 : 0;
    }
    return count;
  };
  EXPECT_GT(yellow_pixels(0, 8), 0);
  EXPECT_EQ(yellow_pixels(8, 16), 0);
}

}  // namespace
}  // namespace app
