// The web error status of a failed navigation, numbered as the embedded browser of the platform
// the shell was first written for numbers it, and how the engine's errors map onto it.
#pragma once

namespace framework {

enum class WebErrorStatus : int {
  unknown = 0,
  certificate_common_name_is_incorrect = 1,
  certificate_expired = 2,
  client_certificate_contains_errors = 3,
  certificate_revoked = 4,
  certificate_is_invalid = 5,
  server_unreachable = 6,
  timeout = 7,
  error_http_invalid_server_response = 8,
  connection_aborted = 9,
  connection_reset = 10,
  disconnected = 11,
  cannot_connect = 12,
  host_name_not_resolved = 13,
  operation_canceled = 14,
  redirect_failed = 15,
  unexpected_error = 16,
};

// The outcome of a completed top-level navigation. A top-level response with an HTTP status of
// 400 to 599 is unsuccessful with the status unknown.
struct NavigationCompleted {
  bool success = true;
  WebErrorStatus status = WebErrorStatus::unknown;
};

// The domain of an engine error: GLib's I/O, resolver and TLS errors, WebKit's network and policy
// errors, or another.
enum class ErrorDomain { io, resolver, tls, network, policy, other };

// The status for an engine error by its domain and code (the GLib and WebKit error numbers).
// Every resolver failure, a temporary one included, is a name not resolved; anything not known is
// unknown.
WebErrorStatus web_error_status(ErrorDomain domain, int code);

// The certificate problems the engine reports for a TLS failure, as bits.
inline constexpr unsigned certificate_unknown_ca = 1u << 0;
inline constexpr unsigned certificate_bad_identity = 1u << 1;
inline constexpr unsigned certificate_not_activated = 1u << 2;
inline constexpr unsigned certificate_expired = 1u << 3;
inline constexpr unsigned certificate_revoked = 1u << 4;
inline constexpr unsigned certificate_insecure = 1u << 5;
inline constexpr unsigned certificate_generic_error = 1u << 6;

// The status for a certificate that was not accepted, by its problems: a wrong name first, then
// revocation, then the validity period, else invalid.
WebErrorStatus certificate_error_status(unsigned problems);

}  // namespace framework
