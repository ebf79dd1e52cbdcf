#include "src/main/boot_language.h"

#include "core/text/utf.h"
#include "core/text/white_space.h"

namespace shell {
namespace {

constexpr std::string_view kRegistryRoot = "HKCU\\Software\\";
constexpr std::string_view kValueName = "Installer Language";
constexpr std::uint32_t kPrimaryLanguageMask = 0x3ff;

}  // namespace

std::vector<std::string> boot_language_key_candidates(const BootLanguageSource& source) {
  std::vector<std::string> candidates;
  if (source.publisher) {
    candidates.push_back(*source.publisher);
  }
  std::string_view identifier = source.identifier;
  if (std::size_t first_dot = identifier.find('.'); first_dot != std::string_view::npos) {
    std::string_view rest = identifier.substr(first_dot + 1);
    candidates.emplace_back(rest.substr(0, rest.find('.')));
  }
  return candidates;
}

std::string boot_language_registry_key(std::string_view candidate,
                                       const std::optional<std::string>& product_name) {
  std::string key(kRegistryRoot);
  key += candidate;
  key += '\\';
  if (product_name) {
    key += *product_name;
  }
  return key;
}

std::optional<std::uint32_t> parse_installer_language(std::string_view reg_output) {
  const std::string text = core::text::utf8_with_replacement(reg_output);
  std::vector<std::string_view> words = core::text::split_white_space(text);
  if (words.empty()) {
    return std::nullopt;
  }
  std::string_view word = words.back();
  if (word.starts_with('+')) {
    word.remove_prefix(1);
  }
  if (word.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) {
      return std::nullopt;
    }
  }
  return static_cast<std::uint32_t>(value);
}

std::string boot_language_for_language_id(std::uint32_t language_id) {
  switch (language_id & kPrimaryLanguageMask) {
    case 0x29:
      return "fa";
    case 0x09:
      return "en";
    case 0x01:
      return "ar";
    default:
      return "";
  }
}

std::string boot_language(const BootLanguageSource& source, platform::ProcessStarter& starter) {
  for (const std::string& candidate : boot_language_key_candidates(source)) {
    platform::ProcessCommand query{
        .program = "reg",
        .arguments = {"query", boot_language_registry_key(candidate, source.product_name), "/v",
                      std::string(kValueName)},
        .hidden = true,
        .standard_output = platform::ChildOutput::capture,
        .standard_error = platform::ChildOutput::discard,
    };
    auto finished = starter.run(query);
    if (!finished) {
      continue;
    }
    if (auto language_id = parse_installer_language(finished->standard_output)) {
      return boot_language_for_language_id(*language_id);
    }
  }
  return "";
}

}  // namespace shell
