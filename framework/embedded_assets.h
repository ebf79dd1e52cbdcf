// Files built into the executable, Brotli-compressed, looked up by path.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

struct EmbeddedAsset {
  std::string_view path;                 // "/index.html"
  std::span<const std::uint8_t> brotli;  // constant data of the executable
};

class EmbeddedAssets {
 public:
  EmbeddedAssets() = default;
  explicit EmbeddedAssets(std::vector<EmbeddedAsset> entries) : entries_(std::move(entries)) {}

  std::span<const EmbeddedAsset> entries() const { return entries_; }

  // The entry stored under exactly this path, or nullptr.
  const EmbeddedAsset* find(std::string_view path) const;

  // The decompressed bytes of the entry under path.
  std::expected<std::vector<std::uint8_t>, std::string> load(std::string_view path) const;

 private:
  std::vector<EmbeddedAsset> entries_;
};

// Decompresses one complete Brotli stream; a truncated or corrupt stream is an error.
std::expected<std::vector<std::uint8_t>, std::string> brotli_decompress(
    std::span<const std::uint8_t> compressed);

}  // namespace framework
