#include "framework/ipc_message.h"

#include <array>

namespace framework {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> make_decode_table() {
  std::array<int, 256> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  }
  return table;
}

constexpr auto kDecodeTable = make_decode_table();

}  // namespace

std::optional<Bytes> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) {
    return std::nullopt;
  }
  Bytes bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int padding = 0;
    if (i + 4 == text.size() && text[i + 3] == '=') {
      padding = text[i + 2] == '=' ? 2 : 1;
    }
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      int value = 0;
      if (j < 4 - static_cast<std::size_t>(padding)) {
        value = kDecodeTable[static_cast<unsigned char>(text[i + j])];
        if (value < 0) {
          return std::nullopt;
        }
      }
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    bytes.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) {
      bytes.push_back(static_cast<std::uint8_t>(group >> 8));
    }
    if (padding < 1) {
      bytes.push_back(static_cast<std::uint8_t>(group));
    }
  }
  return bytes;
}

std::expected<IpcRequest, std::string> parse_ipc_request(std::string_view text) {
  Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) {
    return std::unexpected(kBadIpcMessage);
  }
  auto id = message.find("id");
  auto command = message.find("cmd");
  if (id == message.end() || !id->is_number_unsigned() || command == message.end() ||
      !command->is_string()) {
    return std::unexpected(kBadIpcMessage);
  }
  IpcRequest request{*id, command->get<std::string>(), Json::object()};
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_string()) {
      return std::unexpected(kBadIpcMessage);
    }
    auto decoded = decode_base64(bytes->get_ref<const std::string&>());
    if (!decoded) {
      return std::unexpected(kBadIpcMessage);
    }
    request.payload = std::move(*decoded);
  } else if (auto args = message.find("args"); args != message.end()) {
    request.payload = std::move(*args);
  }
  return request;
}

std::string ipc_reply_text(const Json& id, const std::expected<Json, std::string>& result) {
  Json reply = Json::object();
  reply["id"] = id;
  reply["ok"] = result.has_value();
  if (result) {
    reply["value"] = *result;
  } else {
    reply["error"] = result.error();
  }
  return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace framework
