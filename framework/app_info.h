// The framework's application-information page commands, answered from the context.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "framework/invoke.h"

namespace framework {

inline constexpr const char* kFrameworkVersion = "1.0.0";

// The answer when the call is one of these commands, nullopt otherwise.
std::optional<std::expected<Json, std::string>> app_info_command(const Invoke& call,
                                                                 const Context* context);

}  // namespace framework
