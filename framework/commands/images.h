// An image that a page made: RGBA pixels, four bytes per pixel, rows from the top. Other groups
// (menu items, tray icons) take their icons from such resources.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "framework/invoke.h"
#include "framework/resources.h"

namespace framework {

class ImageResource final : public Resource {
 public:
  static constexpr std::string_view kDescription = "an image";
  // The most pixels one image may have: its pixels go to a page as a JSON list of numbers.
  static constexpr std::uint64_t kMaxPixels = std::uint64_t{1024} * 1024;

  ImageResource(Bytes rgba, std::uint32_t width, std::uint32_t height)
      : rgba_(std::move(rgba)), width_(width), height_(height) {}

  std::string_view description() const override { return kDescription; }
  std::size_t bytes() const override { return rgba_.size(); }

  std::span<const std::uint8_t> rgba() const { return rgba_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  Bytes rgba_;
  std::uint32_t width_;
  std::uint32_t height_;
};

// Told an image's width and height before its pixels are made; an error gives the decoding up.
using SizeCheck =
    std::function<std::expected<void, std::string>(std::uint32_t width, std::uint32_t height)>;

// Decodes a PNG, JPEG or ICO image (the largest image of an ICO) into RGBA. A JPEG of more than
// 100 scans is refused before it is decoded.
std::expected<ImageResource, std::string> decode_image(std::span<const std::uint8_t> encoded,
                                                       const SizeCheck& before_pixels = {});

}  // namespace framework
