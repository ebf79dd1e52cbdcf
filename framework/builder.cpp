/*
 * Collects the context, the command handler and the setup hook; each setter replaces the earlier
 * value and returns the same builder for chaining.
 */
#include "framework/builder.h"

#include "framework/context.h"

namespace framework {

Builder::Builder(Context context) : context_(std::make_shared<const Context>(std::move(context))) {}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

}  // namespace framework
