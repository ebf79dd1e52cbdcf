/*
 * Turns the text of a page call into an IpcRequest and an answer back into reply text. One pass
 * over the members takes the id and command, and keeps the arguments parsed, as unread text or as
 * undecoded base64, depending on whether admission is settled by then. Admission is asked at most
 * once, and arguments are parsed or bytes decoded only after it has agreed. The unread text and
 * the base64 are views into the request text or the envelope, so both must stay in place until the
 * payload is made.
 */
#include "framework/ipc_message.h"

#include <array>

#include "framework/json_reader.h"

namespace framework {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives each byte its six-bit value, or -1 outside the alphabet. '=' is among the -1 entries, so
// padding anywhere but at the end of the text is refused.
constexpr std::array<int, 256> make_decode_table() {
  std::array<int, 256> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  }
  return table;
}

constexpr auto kDecodeTable = make_decode_table();

// The cast keeps a char above 0x7F from becoming a negative index where char is signed.
int sextet(char c) {
  return kDecodeTable[static_cast<unsigned char>(c)];
}

// The members of a request, as far as they were read.
struct Envelope {
  std::optional<Json> id;
  std::optional<std::string> command;
  std::optional<Json> args;
  std::optional<std::string_view> unread_args;  // met before the command name
  std::optional<std::string_view> bytes;
  std::string unescaped_bytes;
  bool admitted = false;
};

}  // namespace

std::optional<Bytes> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) {
    return std::nullopt;
  }
  Bytes bytes(text.size() / 4 * 3);
  std::uint8_t* out = bytes.data();
  std::size_t padding = 0;
  std::size_t whole = text.size();
  if (!text.empty() && text.back() == '=') {
    padding = text[text.size() - 2] == '=' ? 2 : 1;
    whole -= 4;
  }
  for (std::size_t i = 0; i < whole; i += 4) {
    const int a = sextet(text[i]);
    const int b = sextet(text[i + 1]);
    const int c = sextet(text[i + 2]);
    const int d = sextet(text[i + 3]);
    // -1 has its sign bit set, so the OR of the four is negative as soon as one of them is -1.
    if ((a | b | c | d) < 0) {
      return std::nullopt;
    }
    const auto group = static_cast<std::uint32_t>((a << 18) | (b << 12) | (c << 6) | d);
    out[0] = static_cast<std::uint8_t>(group >> 16);
    out[1] = static_cast<std::uint8_t>(group >> 8);
    out[2] = static_cast<std::uint8_t>(group);
    out += 3;
  }
  if (padding > 0) {
    const std::string_view last = text.substr(whole);
    // A padding place counts as zero bits, and only the bytes that carry data are written: "TWE="
    // gives 19, 22, 4 and 0, the group 0x4D6100, and so the bytes 0x4D and 0x61.
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      int value = 0;
      if (j < 4 - padding) {
        value = sextet(last[j]);
        if (value < 0) {
          return std::nullopt;
        }
      }
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    *out++ = static_cast<std::uint8_t>(group >> 16);
    if (padding < 2) {
      *out++ = static_cast<std::uint8_t>(group >> 8);
    }
  }
  // The buffer was sized for three bytes from each group; padding leaves one or two of them
  // unused.
  bytes.resize(static_cast<std::size_t>(out - bytes.data()));
  return bytes;
}

std::expected<IpcRequest, IpcRefusal> read_ipc_request(std::string_view text,
                                                       const IpcAdmission& admit) {
  Envelope envelope;
  // Captures by reference, so a refusal carries the id if it was read before the text turned out
  // bad.
  auto bad = [&envelope] { return std::unexpected(IpcRefusal{envelope.id, kBadIpcMessage}); };
  if (text.size() > kMaxRequestBytes) {
    return std::unexpected(IpcRefusal{std::nullopt, kIpcMessageTooLarge});
  }
  // Admission comes before anything is made of the arguments.
  auto admitted = [&]() -> std::optional<IpcRefusal> {
    if (!envelope.admitted) {
      if (auto refusal = admit ? admit(*envelope.command) : std::nullopt) {
        return IpcRefusal{envelope.id, std::move(*refusal)};
      }
      envelope.admitted = true;
    }
    return std::nullopt;
  };

  JsonCursor cursor(text);
  if (!cursor.take('{')) {
    return bad();
  }
  std::string key;
  bool first = true;
  while (!(first && cursor.take('}'))) {
    first = false;
    if (!cursor.string(key) || !cursor.take(':')) {
      return bad();
    }
    if (key == "id" || key == "cmd") {
      Json value;
      // With 0 levels allowed, an array or object fails here before anything is built from it.
      if (!cursor.value(value, 0)) {
        return bad();
      }
      if (key == "id") {
        if (envelope.id || !value.is_number_unsigned()) {
          return bad();
        }
        envelope.id = std::move(value);
      } else {
        if (envelope.command || !value.is_string()) {
          return bad();
        }
        envelope.command = std::move(value.get_ref<std::string&>());
      }
    } else if (key == "args" || key == "bytes") {
      if (envelope.args || envelope.unread_args || envelope.bytes) {
        return bad();
      }
      // The id is needed too, so that a refusal can be matched to its call. Otherwise admission
      // waits until the whole envelope is read.
      if (envelope.command && envelope.id) {
        if (auto refusal = admitted()) {
          return std::unexpected(std::move(*refusal));
        }
      }
      if (key == "bytes") {
        std::string_view raw;
        bool escaped = false;
        if (!cursor.raw_string(raw, escaped)) {
          return bad();
        }
        if (escaped) {
          // Base64 needs no escapes; undo any the sender wrote all the same.
          JsonCursor again({raw.data() - 1, raw.size() + 2});
          // This cursor starts one character early and ends one late, to take in the quotes that
          // raw_string() left out. An escaped "\/" becomes "/".
          if (!again.string(envelope.unescaped_bytes)) {
            return bad();
          }
          raw = envelope.unescaped_bytes;
        }
        envelope.bytes = raw;
      } else if (envelope.admitted) {
        Json args;
        if (!cursor.value(args, kMaxArgumentLevels)) {
          return bad();
        }
        envelope.args = std::move(args);
      } else {
        std::string_view covered;
        if (!cursor.skip(covered, kMaxArgumentLevels)) {
          return bad();
        }
        envelope.unread_args = covered;
      }
    } else {
      std::string_view covered;
      if (!cursor.skip(covered, kMaxArgumentLevels)) {
        return bad();
      }
    }
    if (cursor.take('}')) {
      break;
    }
    if (!cursor.take(',')) {
      return bad();
    }
  }
  if (!cursor.at_end() || !envelope.id || !envelope.command) {
    return bad();
  }
  if (auto refusal = admitted()) {
    return std::unexpected(std::move(*refusal));
  }
  // The id moves out of the envelope here, so the refusals below take it from the request. A call
  // with neither args nor bytes keeps the empty object as its payload.
  IpcRequest request{std::move(*envelope.id), std::move(*envelope.command), Json::object()};
  if (envelope.bytes) {
    auto decoded = decode_base64(*envelope.bytes);
    if (!decoded) {
      return std::unexpected(IpcRefusal{request.id, kBadIpcMessage});
    }
    request.payload = std::move(*decoded);
  } else if (envelope.args) {
    request.payload = std::move(*envelope.args);
  } else if (envelope.unread_args) {
    auto args = read_json(*envelope.unread_args, kMaxArgumentLevels);
    if (!args) {
      return std::unexpected(IpcRefusal{request.id, kBadIpcMessage});
    }
    request.payload = std::move(*args);
  }
  return request;
}

std::expected<IpcRequest, std::string> parse_ipc_request(std::string_view text) {
  auto request = read_ipc_request(text, nullptr);
  if (!request) {
    return std::unexpected(std::move(request.error().error));
  }
  return std::move(*request);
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
  // The replace handler writes ill-formed UTF-8 in a value or error text as U+FFFD; the default
  // handler would throw.
  return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace framework
