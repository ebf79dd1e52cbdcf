#include "framework/bundle_mark.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace framework {
namespace {

std::array<char, kBundleMarkSize> slot_of(std::string_view bytes) {
  std::array<char, kBundleMarkSize> slot{};
  bytes.copy(slot.data(), slot.size());
  return slot;
}

TEST(BundleMarkTest, ReadsTheKindOrNothing) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view bytes;
    std::optional<std::string> kind;
  } cases[] = {
      {""sv, std::nullopt},  // the empty slot of an unpackaged build
      {"deb"sv, "deb"},
      {"nsis"sv, "nsis"},
      {"appimage2"sv, "appimage2"},
      {"0123456789abcdefghijklmnopqrstu"sv, "0123456789abcdefghijklmnopqrstu"},  // 31, the longest
      {"0123456789abcdefghijklmnopqrstuv"sv, std::nullopt},  // 32: no terminating NUL
      {"Deb"sv, std::nullopt},
      {"de b"sv, std::nullopt},
      {"deb\n"sv, std::nullopt},
      {"deb\0rpm"sv, std::nullopt},  // bytes after the terminator: a damaged slot
      {"\0deb"sv, std::nullopt},
      {"d\xc3\xa9"sv, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_bundle_mark(slot_of(c.bytes)), c.kind) << "slot \"" << c.bytes << "\"";
  }
}

TEST(BundleMarkTest, AnUnpackagedBuildAnswersNull) {
  // This test program was never marked by the packaging step.
  EXPECT_EQ(bundle_type_mark(), std::nullopt);
  EXPECT_EQ(bundle_type_answer(), Json(nullptr));
}

}  // namespace
}  // namespace framework
