// The event commands behind the page API's listen and emit; the app core keeps the listeners.
#include <array>

#include "framework/app.h"
#include "framework/app_core.h"
#include "framework/args.h"
#include "framework/commands/builtin_commands.h"

namespace framework::commands {
namespace {

using Result = std::expected<Json, std::string>;

// Event names reach page scripts (and listening ones stay in the shell): short, in a plain
// alphabet.
constexpr std::size_t kMaxEventNameBytes = 1000;
// Checks the alphabet only; the length is the caller's part. For example `files/changed:1` passes,
// while an empty name, a space or a byte outside ASCII fails.
bool is_event_name(std::string_view name) {
  if (name.empty()) {
    return false;
  }
  for (char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '/' || c == ':' || c == '.';
    if (!plain) {
      return false;
    }
  }
  return true;
}

// The four event commands all start here, so the names used for listening and for emitting obey
// the same rules.
std::expected<std::string, std::string> event_argument(const Invoke& call) {
  auto event = args::text(call, "event");
  if (!event) {
    return std::unexpected(std::move(event.error()));
  }
  // The length comes before the alphabet, so the error below that quotes the name never repeats
  // one of more than 1000 bytes.
  if (event->size() > kMaxEventNameBytes) {
    return std::unexpected("an event name holds at most " + std::to_string(kMaxEventNameBytes) +
                           " bytes");
  }
  if (!is_event_name(*event)) {
    return std::unexpected("invalid event name `" + *event + "`");
  }
  return event;
}

// Gives null for a byte body, for JSON that is not an object and for a missing key, so an event
// without a payload is still sent.
Json payload_member(const Invoke& call) {
  if (const Json* object = std::get_if<Json>(&call.payload); object && object->is_object()) {
    if (auto found = object->find("payload"); found != object->end()) {
      return *found;
    }
  }
  return nullptr;
}

Result event_listen(const Invoke& call) {
  auto event = event_argument(call);
  if (!event) {
    return std::unexpected(std::move(event.error()));
  }
  auto handler = args::u64(call, "handler");
  if (!handler) {
    return std::unexpected(std::move(handler.error()));
  }
  // The window label and the document come from the call itself, not from page arguments; the page
  // chooses only the event and the handler id.
  auto added =
      call.app.core()->add_page_listener(call.window.label(), call.document, *event, *handler);
  if (!added) {
    return std::unexpected(std::move(added.error()));
  }
  // The handler id doubles as the event id: after listening with handler 7 the page gets 7 and
  // passes it back as `eventId` to stop.
  return Json(*handler);
}

Result event_unlisten(const Invoke& call) {
  auto event = event_argument(call);
  if (!event) {
    return std::unexpected(std::move(event.error()));
  }
  auto handler = args::u64(call, "eventId");
  if (!handler) {
    return std::unexpected(std::move(handler.error()));
  }
  // Passes the same four values as event_listen, so the document must be the one that registered
  // the listener. The answer is null, with no word on whether a listener was found.
  call.app.core()->remove_page_listener(call.window.label(), call.document, *event, *handler);
  return Json(nullptr);
}

Result event_emit(const Invoke& call) {
  auto event = event_argument(call);
  if (!event) {
    return std::unexpected(std::move(event.error()));
  }
  call.app.emit(*event, payload_member(call));
  return Json(nullptr);
}

Result event_emit_to(const Invoke& call) {
  auto event = event_argument(call);
  if (!event) {
    return std::unexpected(std::move(event.error()));
  }
  auto target = args::text(call, "target");
  if (!target) {
    return std::unexpected(std::move(target.error()));
  }
  // The target goes on as the page gave it, with no check here, and the answer is null whether or
  // not anything receives the event.
  call.app.emit_to(*target, *event, payload_member(call));
  return Json(nullptr);
}

// These entries set only `run` and leave `take` null, since the functions answer through their
// return value.
constexpr std::array kCommands = {
    BuiltinCommand{"event_listen", event_listen},
    BuiltinCommand{"event_unlisten", event_unlisten},
    BuiltinCommand{"event_emit", event_emit},
    BuiltinCommand{"event_emit_to", event_emit_to},
};

}  // namespace

std::span<const BuiltinCommand> events() {
  return kCommands;
}

}  // namespace framework::commands
