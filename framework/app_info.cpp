/*
 * Answers the application-information commands by comparing the command name in turn, taking name,
 * version and identifier from the context and the rest without it.
 */
#include "framework/app_info.h"

#include "framework/args.h"
#include "framework/bundle_mark.h"
#include "framework/context.h"

namespace framework {
namespace {

std::expected<Json, std::string> without_context() {
  return std::unexpected("the application has no context");
}

}  // namespace

// The outer optional tells whether the command belongs here, the inner expected whether it
// succeeded. A bad argument or an absent context is thus an error answer, while nullopt leaves the
// command to others.
std::optional<std::expected<Json, std::string>> app_info_command(const Invoke& call,
                                                                 const Context* context) {
  const std::string& name = call.command;
  if (name == "app_framework_version") {
    return Json(kFrameworkVersion);
  }
  if (name == "app_bundle_type") {
    return bundle_type_answer();
  }
  if (name == "app_supports_multiple_windows") {
    return Json(true);
  }
  if (name == "app_register_listener" || name == "app_remove_listener") {
    // The application sends no events of its own here; the handler id is taken and given back.
    auto event = args::text(call, "event");
    if (!event) {
      return std::unexpected(event.error());
    }
    auto handler = args::u64(call, "handler");
    if (!handler) {
      return std::unexpected(handler.error());
    }
    // Registering with handler 7 answers 7, and removing it answers null; nothing is stored for
    // either.
    return name == "app_register_listener" ? Json(*handler) : Json(nullptr);
  }
  if (name == "app_name" || name == "app_version" || name == "app_identifier") {
    // Only these three commands need the context, so the ones above also answer in an application
    // made without one.
    if (context == nullptr) {
      return without_context();
    }
    if (name == "app_name") {
      return Json(std::string(context->package.name));
    }
    if (name == "app_version") {
      return Json(context->package.version.to_string());
    }
    return Json(std::string(context->config.identifier));
  }
  return std::nullopt;
}

}  // namespace framework
