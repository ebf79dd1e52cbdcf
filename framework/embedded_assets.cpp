/*
 * Finds assets by path and decompresses them in memory on each load, reporting failures as text
 * that names the asset.
 */
#include "framework/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace framework {

// Searches linearly and returns a pointer into entries_, valid only while this object keeps that
// vector.
const EmbeddedAsset* EmbeddedAssets::find(std::string_view path) const {
  const auto found = std::ranges::find(entries_, path, &EmbeddedAsset::path);
  return found == entries_.end() ? nullptr : &*found;
}

std::expected<std::vector<std::uint8_t>, std::string> EmbeddedAssets::load(
    std::string_view path) const {
  const EmbeddedAsset* asset = find(path);
  if (asset == nullptr) {
    return std::unexpected("no embedded asset \"" + std::string(path) + "\"");
  }
  auto bytes = brotli_decompress(asset->brotli);
  if (!bytes) {
    return std::unexpected("embedded asset \"" + std::string(path) + "\": " + bytes.error());
  }
  return bytes;
}

std::expected<std::vector<std::uint8_t>, std::string> brotli_decompress(
    std::span<const std::uint8_t> compressed) {
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) {
    return std::unexpected("cannot create a Brotli decoder");
  }
  std::vector<std::uint8_t> out;
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  std::uint8_t chunk[16384];
  while (true) {
    std::size_t available_out = sizeof chunk;
    std::uint8_t* next_out = chunk;
    // Each call advances next_in and lowers available_in, so the next round resumes where this one
    // stopped. Output of 40000 bytes arrives as 16384, 16384 and 7232.
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Appended before the result is examined, because the successful last call can also have
    // produced bytes.
    out.insert(out.end(), chunk, next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // The stream may end before the input does; leftover bytes make the whole result an error.
        if (available_in != 0) {
          return std::unexpected("trailing bytes after the Brotli stream");
        }
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      // All the input was handed over at the start, so a request for more means the stream was cut
      // short.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return std::unexpected("truncated Brotli stream");
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::unexpected(std::string("corrupt Brotli stream: ") +
                               BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
    }
  }
}

}  // namespace framework
