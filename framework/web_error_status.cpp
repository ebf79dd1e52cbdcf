#include "framework/web_error_status.h"

#include <algorithm>
#include <array>

namespace framework {
namespace {

struct Row {
  ErrorDomain domain;
  int code;
  WebErrorStatus status;
};

// GLib's GIOErrorEnum, GTlsError and WebKit's error numbers (the GTK backend checks them against
// the installed headers).
constexpr std::array kRows = {
    Row{ErrorDomain::io, 39, WebErrorStatus::cannot_connect},          // connection refused
    Row{ErrorDomain::io, 28, WebErrorStatus::host_name_not_resolved},  // host not found
    Row{ErrorDomain::io, 37, WebErrorStatus::server_unreachable},      // host unreachable
    Row{ErrorDomain::io, 38, WebErrorStatus::disconnected},            // network unreachable
    Row{ErrorDomain::io, 24, WebErrorStatus::timeout},                 // timed out
    Row{ErrorDomain::io, 44, WebErrorStatus::connection_aborted},      // closed, reset, broken pipe
    Row{ErrorDomain::io, 45, WebErrorStatus::connection_aborted},      // not connected
    Row{ErrorDomain::io, 34, WebErrorStatus::connection_aborted},      // partial input
    Row{ErrorDomain::io, 35, WebErrorStatus::error_http_invalid_server_response},  // invalid data
    Row{ErrorDomain::io, 19, WebErrorStatus::operation_canceled},                  // cancelled
    Row{ErrorDomain::tls, 2, WebErrorStatus::certificate_is_invalid},  // bad certificate
    Row{ErrorDomain::tls, 5, WebErrorStatus::client_certificate_contains_errors},  // required
    Row{ErrorDomain::network, 302, WebErrorStatus::operation_canceled},            // cancelled
    // A navigation that turned into a download, or was replaced by the policy decision.
    Row{ErrorDomain::policy, 102, WebErrorStatus::operation_canceled},
};

}  // namespace

WebErrorStatus web_error_status(ErrorDomain domain, int code) {
  if (domain == ErrorDomain::resolver) {
    return WebErrorStatus::host_name_not_resolved;
  }
  auto row = std::ranges::find_if(kRows, [&](const Row& candidate) {
    return candidate.domain == domain && candidate.code == code;
  });
  return row == kRows.end() ? WebErrorStatus::unknown : row->status;
}

WebErrorStatus certificate_error_status(unsigned problems) {
  if ((problems & certificate_bad_identity) != 0) {
    return WebErrorStatus::certificate_common_name_is_incorrect;
  }
  if ((problems & certificate_revoked) != 0) {
    return WebErrorStatus::certificate_revoked;
  }
  if ((problems & (certificate_expired | certificate_not_activated)) != 0) {
    return WebErrorStatus::certificate_expired;
  }
  return WebErrorStatus::certificate_is_invalid;
}

}  // namespace framework
