// The text form of page calls and their replies between the page API relay and native code:
// {"id": n, "cmd": name, "args": {...}} or {"id": n, "cmd": name, "bytes": base64}, answered by
// {"id": n, "ok": true, "value": v} or {"id": n, "ok": false, "error": text}.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/invoke.h"

namespace framework {

// The longest request text native code reads, in bytes of UTF-8.
inline constexpr std::size_t kMaxRequestBytes = std::size_t{32} << 20;
// How deep the arguments may nest arrays and objects; the arguments object is level 1.
inline constexpr std::size_t kMaxArgumentLevels = 512;

inline constexpr const char* kBadIpcMessage = "invalid IPC message";
inline constexpr const char* kIpcMessageTooLarge = "IPC message too large";

struct IpcRequest {
  Json id;
  std::string command;
  Payload payload;
};

// A request that is not read: the error text, with the request's id when it was read.
struct IpcRefusal {
  std::optional<Json> id;
  std::string error;
};

// Asked with the command name before the arguments are parsed or the bytes decoded: the text of a
// refusal, or nullopt to read on.
using IpcAdmission = std::function<std::optional<std::string>(std::string_view command)>;

std::expected<IpcRequest, IpcRefusal> read_ipc_request(std::string_view text,
                                                       const IpcAdmission& admit);
// read_ipc_request admitting every command; the error text alone.
std::expected<IpcRequest, std::string> parse_ipc_request(std::string_view text);

std::string ipc_reply_text(const Json& id, const std::expected<Json, std::string>& result);

// Standard base64 with padding; nullopt for any other text.
std::optional<Bytes> decode_base64(std::string_view text);

}  // namespace framework
