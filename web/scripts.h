// Page scripts embedded in the executable.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace web {

// The framework's page API: a function expression taking whether to publish the global page object.
std::span<const std::uint8_t> page_api_script();
// The isolated-world relay between the page API and native code.
std::span<const std::uint8_t> ipc_relay_script();
// The page bridge, the last piece of every window's init script.
std::span<const std::uint8_t> bridge_script();

inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace web
