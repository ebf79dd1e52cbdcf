// The text form of page calls and their replies between the page API relay and native code:
// {"id": n, "cmd": name, "args": {...}} or {"id": n, "cmd": name, "bytes": base64}, answered by
// {"id": n, "ok": true, "value": v} or {"id": n, "ok": false, "error": text}.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "framework/invoke.h"

namespace framework {

struct IpcRequest {
  Json id;
  std::string command;
  Payload payload;
};

std::expected<IpcRequest, std::string> parse_ipc_request(std::string_view text);
std::string ipc_reply_text(const Json& id, const std::expected<Json, std::string>& result);

// Standard base64 with padding; nullopt for any other text.
std::optional<Bytes> decode_base64(std::string_view text);

inline constexpr const char* kBadIpcMessage = "invalid IPC message";

}  // namespace framework
