#include "framework/app_core.h"
#include "framework/context.h"

namespace framework::detail {

PermissionCheck context_permissions(std::shared_ptr<const Context> context) {
  return [context = std::move(context)](std::string_view command, std::string_view label,
                                        std::string_view page_url) {
    return context->permissions.admits(command, label, page_url) == Admission::Admitted;
  };
}

}  // namespace framework::detail
