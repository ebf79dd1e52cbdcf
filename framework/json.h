// The JSON value of page calls, replies and events; members keep the order in which they were
// written.
#pragma once

#include <nlohmann/json.hpp>

namespace framework {

using Json = nlohmann::ordered_json;

}  // namespace framework
