// Page commands that the framework itself serves. The permission tables open each of them to pages.
#pragma once

#include <array>
#include <string_view>

namespace framework {

inline constexpr std::array<std::string_view, 4> kBuiltinCommands = {
    "event_listen",
    "event_unlisten",
    "event_emit",
    "event_emit_to",
};

}  // namespace framework
