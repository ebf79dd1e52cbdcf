/*
 * Answers page commands about the application and the framework. Name, version and identifier go
 * through one helper that turns an absent context into an error, while the framework version, the
 * bundle type and the multiple-windows answer need no context. The two listener commands check
 * their arguments and store nothing. The table at the end pairs the command names with these
 * functions and is handed out as a span.
 */
#include "framework/commands/app_info.h"

#include <array>

#include "framework/args.h"
#include "framework/bundle_mark.h"
#include "framework/commands/builtin_commands.h"
#include "framework/context.h"

namespace framework::commands {
namespace {

using Result = std::expected<Json, std::string>;

// The value `read` takes from the context, or the error of an app without one.
template <class F>
Result from_context(const Invoke& call, F read) {
  if (const Context* context = call.app.context()) {
    return Json(read(*context));
  }
  return std::unexpected("the application has no context");
}

Result app_name(const Invoke& call) {
  return from_context(call, [](const Context& c) { return std::string(c.package.name); });
}

Result app_version(const Invoke& call) {
  return from_context(call, [](const Context& c) { return c.package.version.to_string(); });
}

Result app_identifier(const Invoke& call) {
  return from_context(call, [](const Context& c) { return std::string(c.config.identifier); });
}

Result app_framework_version(const Invoke&) {
  return Json(kFrameworkVersion);
}

Result app_bundle_type(const Invoke&) {
  return bundle_type_answer();
}

Result app_supports_multiple_windows(const Invoke&) {
  return Json(true);
}

// The application sends no events of its own here; the handler id is taken and given back.
std::expected<std::uint64_t, std::string> listener_handler(const Invoke& call) {
  // The event only has to be present and a text; its value is then dropped. It is read first, so a
  // call lacking both arguments fails on `event`.
  auto event = args::text(call, "event");
  if (!event) {
    return std::unexpected(event.error());
  }
  return args::u64(call, "handler");
}

Result app_register_listener(const Invoke& call) {
  auto handler = listener_handler(call);
  if (!handler) {
    return std::unexpected(std::move(handler.error()));
  }
  // The page gets its own id back: a call with handler 7 is answered with 7.
  return Json(*handler);
}

Result app_remove_listener(const Invoke& call) {
  auto handler = listener_handler(call);
  if (!handler) {
    return std::unexpected(std::move(handler.error()));
  }
  // Nothing was stored at registration, so there is nothing to remove; a bad argument still fails
  // the call.
  return Json(nullptr);
}

constexpr std::array kCommands = {
    BuiltinCommand{"app_name", app_name},
    BuiltinCommand{"app_version", app_version},
    BuiltinCommand{"app_framework_version", app_framework_version},
    BuiltinCommand{"app_identifier", app_identifier},
    BuiltinCommand{"app_bundle_type", app_bundle_type},
    BuiltinCommand{"app_register_listener", app_register_listener},
    BuiltinCommand{"app_remove_listener", app_remove_listener},
    BuiltinCommand{"app_supports_multiple_windows", app_supports_multiple_windows},
};

}  // namespace

// The table has static storage, so the span stays valid after the return.
std::span<const BuiltinCommand> app_info() {
  return kCommands;
}

}  // namespace framework::commands
