// The bundle-type mark: the kind of package the executable was packed into ("deb"). The packaging
// step writes it into a section of the executable (packaging/write_bundle_mark.cmake); a build that
// no packaging step has touched carries an empty mark.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "framework/json.h"

namespace framework {

// The mark's slot: the kind as 1 to 31 lower-case ASCII letters or digits, the rest NUL.
inline constexpr std::size_t kBundleMarkSize = 32;

// The kind held in slot; nothing when the slot is empty or not a well-formed mark.
std::optional<std::string> read_bundle_mark(std::span<const char, kBundleMarkSize> slot);

// This executable's mark.
std::optional<std::string> bundle_type_mark();

// The bundle-type command's answer: the mark's kind, or null without a mark.
Json bundle_type_answer();

}  // namespace framework
