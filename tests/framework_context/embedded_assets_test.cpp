/*
 * Checks that EmbeddedAssets finds entries by exact path and unpacks them, and that
 * brotli_decompress returns an error for broken input. Unpacked bytes are compared with files on
 * disk, whose paths come from the macros SAMPLE_FILE and LARGE_FILE.
 */
#include "framework/embedded_assets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace test_assets {
std::span<const std::uint8_t> sample_brotli();
std::span<const std::uint8_t> large_brotli();
}  // namespace test_assets

namespace framework {
namespace {

// Binary mode keeps line endings as they are on platforms that translate them. A file that cannot
// be opened gives an empty vector, not an error.
std::vector<std::uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedAssetsTest, LoadDecompressesTheEntryUnderItsPath) {
  const EmbeddedAssets assets({{"/a.txt", test_assets::sample_brotli()}});
  ASSERT_NE(assets.find("/a.txt"), nullptr);
  const auto bytes = assets.load("/a.txt");
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  EXPECT_EQ(*bytes, read_file(SAMPLE_FILE));
}

TEST(EmbeddedAssetsTest, PathsMatchExactly) {
  const EmbeddedAssets assets({{"/a.txt", test_assets::sample_brotli()}});
  // No normalization takes place: a missing leading slash, another letter case or an added
  // trailing slash each make a different path.
  for (const char* path : {"a.txt", "/A.txt", "/a.txt/", "", "/"}) {
    EXPECT_EQ(assets.find(path), nullptr) << path;
    EXPECT_FALSE(assets.load(path).has_value()) << path;
  }
}

TEST(EmbeddedAssetsTest, BrokenStreamsAreErrors) {
  const std::span<const std::uint8_t> good = test_assets::sample_brotli();
  // Cutting off the last two bytes leaves a stream that never reaches its end, which must not pass
  // as a shorter result.
  const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 2);
  EXPECT_FALSE(brotli_decompress(truncated).has_value());
  // A complete stream followed by one more byte is refused too, so the input has to end exactly
  // where the stream does.
  std::vector<std::uint8_t> trailing(good.begin(), good.end());
  trailing.push_back(0);
  EXPECT_FALSE(brotli_decompress(trailing).has_value());
  const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff};
  EXPECT_FALSE(brotli_decompress(garbage).has_value());
  EXPECT_FALSE(brotli_decompress({}).has_value());
}

TEST(EmbeddedAssetsTest, DecompressesOutputLongerThanOneChunk) {
  const auto bytes = brotli_decompress(test_assets::large_brotli());
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  EXPECT_EQ(*bytes, read_file(LARGE_FILE));
}

}  // namespace
}  // namespace framework
