#include "framework/bundle_mark.h"

#include <algorithm>
#include <array>

namespace framework {
namespace {

// Written only by the packaging step, never by the program: read through volatile so that the
// compiler cannot fold the empty slot of the build into the code. The section name is the one
// packaging/write_bundle_mark.cmake writes.
[[gnu::section(".orvik_bundle_type"),
  gnu::used]] const volatile char bundle_mark_slot[kBundleMarkSize] = {};

bool is_mark_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::optional<std::string> read_bundle_mark(std::span<const char, kBundleMarkSize> slot) {
  const auto end = std::find(slot.begin(), slot.end(), '\0');
  // The last byte is always NUL, so a mark never runs to the slot's end.
  if (end == slot.begin() || end == slot.end()) {
    return std::nullopt;
  }
  if (!std::all_of(slot.begin(), end, is_mark_character) ||
      !std::all_of(end, slot.end(), [](char c) { return c == '\0'; })) {
    return std::nullopt;
  }
  return std::string(slot.begin(), end);
}

std::optional<std::string> bundle_type_mark() {
  std::array<char, kBundleMarkSize> slot{};
  std::copy(std::begin(bundle_mark_slot), std::end(bundle_mark_slot), slot.begin());
  return read_bundle_mark(slot);
}

Json bundle_type_answer() {
  std::optional<std::string> mark = bundle_type_mark();
  return mark ? Json(*mark) : Json(nullptr);
}

}  // namespace framework
