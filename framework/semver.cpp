#include "framework/semver.h"

#include <charconv>

namespace framework {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::expected<std::uint64_t, std::string> parse_number(std::string_view part) {
  if (part.empty() || (part.size() > 1 && part.front() == '0')) {
    return std::unexpected("bad version number \"" + std::string(part) + "\"");
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc{} || end != part.data() + part.size()) {
    return std::unexpected("bad version number \"" + std::string(part) + "\"");
  }
  return value;
}

// Dot-separated non-empty identifiers; numeric pre-release identifiers have no leading zero.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view identifier = text.substr(0, dot);
    if (identifier.empty()) {
      return false;
    }
    bool numeric = true;
    for (const char c : identifier) {
      if (!is_identifier_char(c)) {
        return false;
      }
      numeric = numeric && is_digit(c);
    }
    if (numeric_without_leading_zero && numeric && identifier.size() > 1 &&
        identifier.front() == '0') {
      return false;
    }
    if (dot == std::string_view::npos) {
      return true;
    }
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

std::string SemVer::to_string() const {
  std::string text =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) {
    text += "-" + pre_release;
  }
  if (!build.empty()) {
    text += "+" + build;
  }
  return text;
}

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  std::string_view rest = text;
  SemVer version;
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    const std::string_view build = rest.substr(plus + 1);
    if (!valid_identifiers(build, false)) {
      return std::unexpected("bad build part in version " + quoted);
    }
    version.build = build;
    rest = rest.substr(0, plus);
  }
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    const std::string_view pre_release = rest.substr(dash + 1);
    if (!valid_identifiers(pre_release, true)) {
      return std::unexpected("bad pre-release part in version " + quoted);
    }
    version.pre_release = pre_release;
    rest = rest.substr(0, dash);
  }
  std::uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) {
      return std::unexpected("version " + quoted + " does not have three parts");
    }
    const auto number = parse_number(rest.substr(0, dot));
    if (!number) {
      return std::unexpected(number.error() + " in version " + quoted);
    }
    *parts[i] = *number;
    rest = i < 2 ? rest.substr(dot + 1) : std::string_view{};
  }
  return version;
}

}  // namespace framework
