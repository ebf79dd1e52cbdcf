// The framework's application-information page commands, answered from the context.
#pragma once

namespace framework {

inline constexpr const char* kFrameworkVersion = "1.0.0";

}  // namespace framework
