// The page-call request reader on arbitrary bytes: never crashes, never reads past the depth bound,
// asks for admission before it reads any request, and what it reads is well-formed text that reads
// back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/ipc_message.h"
#include "framework/json_reader.h"

namespace {

using framework::Json;

std::size_t levels_of(const Json& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto [value, above] = stack.back();
    stack.pop_back();
    if (!value->is_structured()) {
      continue;
    }
    deepest = std::max(deepest, above + 1);
    for (const Json& item : *value) {
      stack.emplace_back(&item, above + 1);
    }
  }
  return deepest;
}

// The value as text and read back: the same value.
void reads_back(const Json& value, std::size_t max_levels) {
  std::string text;
  try {
    text = value.dump();  // throws on ill-formed UTF-8
  } catch (...) {
    std::abort();
  }
  auto again = framework::read_json(text, max_levels);
  if (!again || *again != value) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto value = framework::read_json(text, 16)) {
    if (levels_of(*value) > 16) {
      std::abort();
    }
    reads_back(*value, 16);
  }

  bool asked = false;
  auto request = framework::read_ipc_request(text, [&asked](std::string_view) {
    asked = true;
    return std::nullopt;
  });
  if (!request) {
    return 0;
  }
  if (!asked) {
    std::abort();
  }
  if (const Json* args = std::get_if<Json>(&request->payload)) {
    if (levels_of(*args) > framework::kMaxArgumentLevels) {
      std::abort();
    }
    reads_back(*args, framework::kMaxArgumentLevels);
  }
  auto refused = framework::read_ipc_request(
      text, [](std::string_view) -> std::optional<std::string> { return "refused"; });
  if (refused || refused.error().error != "refused" || refused.error().id != request->id) {
    std::abort();
  }
  return 0;
}
