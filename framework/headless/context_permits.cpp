/*
 * Turns a context into a permission test of the form Options::permits takes, by moving it into
 * detail::context_permissions.
 */
#include "framework/app_core.h"
#include "framework/headless/headless_app.h"

namespace framework::headless {

std::function<bool(std::string_view, std::string_view, std::string_view)> context_permits(
    std::shared_ptr<const Context> context) {
  return detail::context_permissions(std::move(context));
}

}  // namespace framework::headless
