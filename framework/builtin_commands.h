// Page commands that the framework itself serves. The permission tables open each of them to pages.
#pragma once

#include <array>
#include <string_view>

namespace framework {

inline constexpr std::array<std::string_view, 12> kBuiltinCommands = {
    // events
    "event_listen",
    "event_unlisten",
    "event_emit",
    "event_emit_to",
    // application information
    "app_name",
    "app_version",
    "app_framework_version",
    "app_identifier",
    "app_bundle_type",
    "app_register_listener",
    "app_remove_listener",
    "app_supports_multiple_windows",
};

}  // namespace framework
