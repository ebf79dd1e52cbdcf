/*
 * Turns a context's permission tables into a check that the returned callable keeps alive through
 * its shared pointer.
 */
#include "framework/app_core.h"
#include "framework/context.h"

namespace framework::detail {

PermissionCheck context_permissions(std::shared_ptr<const Context> context) {
  return [context = std::move(context)](std::string_view command, std::string_view label,
                                        std::string_view page_url) {
    const PermissionTables& tables = context->permissions;
    if (tables.admits(command, label, page_url) == Admission::Admitted) {
      return Verdict::admitted;
    }
    // A command that either table names but that was not admitted is refused; one in neither is
    // unknown.
    bool named = tables.allowed.contains(command) || tables.denied.contains(command);
    return named ? Verdict::refused : Verdict::unknown;
  };
}

}  // namespace framework::detail
