// The language that the installer recorded, read back through "reg" before the main window opens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_starter.h"

namespace shell {

// What the registry key is made of, taken from the application context.
struct BootLanguageSource {
  std::optional<std::string> publisher{};
  std::string identifier{};
  std::optional<std::string> product_name{};
};

// The first parts of the key, in the order they are tried: the publisher when there is one, then
// the identifier's second dot-separated part when the identifier holds a ".".
std::vector<std::string> boot_language_key_candidates(const BootLanguageSource& source);

// "HKCU\Software\" + candidate + "\" + product name (empty when there is none).
std::string boot_language_registry_key(std::string_view candidate,
                                       const std::optional<std::string>& product_name);

// The number in the last White_Space-separated word of reg's output (decoded as UTF-8 with
// replacement): "+"? followed by ASCII digits, at most 4294967295. None when there is no word or
// the word is no such number.
std::optional<std::uint32_t> parse_installer_language(std::string_view reg_output);

// "fa", "en" or "ar" by the primary language (low 10 bits); "" for any other.
std::string boot_language_for_language_id(std::uint32_t language_id);

// Queries each candidate key with the hidden program "reg query <key> /v "Installer Language""
// until one gives a number; "" when none does.
std::string boot_language(const BootLanguageSource& source, platform::ProcessStarter& starter);

}  // namespace shell
