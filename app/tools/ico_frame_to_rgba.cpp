// Build tool: writes one square 32-bit image of an .ico file as raw RGBA, rows top to bottom.
// Usage: ico_frame_to_rgba <icon.ico> <side in pixels> <output file>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a little-endian number of up to four bytes, starting from its last byte: 01 02 gives
// 0x0201. Nothing is returned when the range leaves the file; comparing the remaining size instead
// of offset + width keeps a huge offset from wrapping around.
std::optional<std::uint32_t> read_le(const Bytes& bytes, std::size_t offset, std::size_t width) {
  if (offset > bytes.size() || bytes.size() - offset < width) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) {
    value = (value << 8) | bytes[offset + i];
  }
  return value;
}

int fail(std::string_view message) {
  // A string_view need not end in a zero byte, so the length is passed as the precision.
  std::fprintf(stderr, "ico_frame_to_rgba: %.*s\n", static_cast<int>(message.size()),
               message.data());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    return fail("usage: ico_frame_to_rgba <icon.ico> <side> <output>");
  }
  std::ifstream in(argv[1], std::ios::binary);
  // A file that cannot be opened yields no bytes and is then refused below as not being an icon
  // file.
  const Bytes ico{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const unsigned long side_arg = std::stoul(argv[2]);
  if (side_arg == 0 || side_arg > 256) {
    return fail("side must be 1 to 256");
  }
  const auto side = static_cast<std::uint32_t>(side_arg);

  const auto reserved = read_le(ico, 0, 2);
  const auto type = read_le(ico, 2, 2);
  const auto count = read_le(ico, 4, 2);
  if (!reserved || !type || !count || *reserved != 0 || *type != 1) {
    return fail("not an icon file");
  }
  std::optional<std::uint32_t> image_offset;
  std::optional<std::uint32_t> image_length;
  for (std::uint32_t i = 0; i < *count; ++i) {
    // The directory follows a 6-byte header in 16-byte entries, so entry 1 starts at byte 22.
    const std::size_t entry = 6 + 16 * std::size_t{i};
    const auto width = read_le(ico, entry, 1);
    const auto height = read_le(ico, entry + 1, 1);
    if (!width || !height) {
      return fail("truncated directory");
    }
    // The directory keeps each side in one byte, where 0 stands for 256. The first entry that
    // matches is taken.
    if ((*width == 0 ? 256 : *width) == side && (*height == 0 ? 256 : *height) == side) {
      image_length = read_le(ico, entry + 8, 4);
      image_offset = read_le(ico, entry + 12, 4);
      break;
    }
  }
  if (!image_offset || !image_length) {
    return fail("no image of that size");
  }
  const std::size_t base = *image_offset;
  const auto header_size = read_le(ico, base, 4);
  const auto width = read_le(ico, base + 4, 4);
  const auto height = read_le(ico, base + 8, 4);
  // Bytes 12 and 13 hold the plane count, which is not checked.
  const auto bit_count = read_le(ico, base + 14, 2);
  const auto compression = read_le(ico, base + 16, 4);
  if (!header_size || *header_size < 40 || !width || !height || !bit_count || !compression) {
    return fail("the image is not a DIB");
  }
  // A DIB inside an icon usually states twice its height, because a transparency mask follows the
  // colour rows: side 16 may say 32 or 16. The mask is not read. An image stored as PNG fails here
  // too, since its signature does not read as a matching width.
  if (*width != side || (*height != 2 * side && *height != side) || *bit_count != 32 ||
      *compression != 0) {
    return fail("the image is not an uncompressed 32-bit DIB of that size");
  }
  const std::size_t pixels = base + *header_size;
  // Rows of 32-bit pixels are multiples of four bytes already, so no row padding has to be
  // counted.
  const std::size_t stride = std::size_t{side} * 4;
  // The first test keeps the subtraction from wrapping. With side 16 and a 40-byte header, the
  // entry must declare at least 40 + 1024 = 1064 bytes.
  if (pixels > ico.size() || ico.size() - pixels < stride * side ||
      *image_length < *header_size + stride * side) {
    return fail("truncated pixel data");
  }
  Bytes rgba;
  rgba.reserve(stride * side);
  for (std::size_t row = side; row-- > 0;) {  // DIB rows run bottom-up
    for (std::size_t x = 0; x < side; ++x) {
      // The file stores blue, green, red, alpha; the output swaps blue and red.
      const std::uint8_t* bgra = &ico[pixels + row * stride + x * 4];
      rgba.insert(rgba.end(), {bgra[2], bgra[1], bgra[0], bgra[3]});
    }
  }
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()));
  if (!out) {
    return fail("cannot write the output");
  }
  return 0;
}
