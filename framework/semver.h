// Semantic versions ("1.2.0", "2.0.0-rc.1+build.5").
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace framework {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // after "-", empty when absent
  std::string build;        // after "+", empty when absent

  // "major.minor.patch", then "-" pre-release and "+" build when present.
  std::string to_string() const;

  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Three decimal parts without leading zeros, then optional "-" pre-release and "+" build parts of
// dot-separated identifiers made of ASCII letters, digits and "-".
std::expected<SemVer, std::string> parse_semver(std::string_view text);

}  // namespace framework
