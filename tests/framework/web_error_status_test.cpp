/*
 * Checks how engine failures turn into WebErrorStatus values. One test feeds pairs of error domain
 * and code to web_error_status, a second feeds sets of certificate problem bits to
 * certificate_error_status, and the last pins the integer values of seven statuses. The first two
 * walk a local table of inputs and expected results, so a new mapping is covered by adding a row.
 */
#include "framework/web_error_status.h"

#include <gtest/gtest.h>

namespace {

using framework::ErrorDomain;
using framework::WebErrorStatus;

TEST(WebErrorStatus, EngineErrorsByDomainAndCode) {
  struct Case {
    ErrorDomain domain;
    // The code has a meaning only within its domain: 39 is cannot_connect under io but unknown
    // under other, and 2 is a name failure under resolver but a certificate failure under tls.
    int code;
    WebErrorStatus status;
  };
  const Case cases[] = {
      {ErrorDomain::resolver, 0, WebErrorStatus::host_name_not_resolved},  // not found
      {ErrorDomain::resolver, 1, WebErrorStatus::host_name_not_resolved},  // temporary failure
      {ErrorDomain::resolver, 2, WebErrorStatus::host_name_not_resolved},  // internal
      {ErrorDomain::io, 28, WebErrorStatus::host_name_not_resolved},
      {ErrorDomain::io, 39, WebErrorStatus::cannot_connect},
      {ErrorDomain::io, 24, WebErrorStatus::timeout},
      {ErrorDomain::io, 44, WebErrorStatus::connection_aborted},
      {ErrorDomain::io, 38, WebErrorStatus::disconnected},
      {ErrorDomain::io, 37, WebErrorStatus::server_unreachable},
      {ErrorDomain::io, 19, WebErrorStatus::operation_canceled},
      {ErrorDomain::io, 0, WebErrorStatus::unknown},
      {ErrorDomain::tls, 2, WebErrorStatus::certificate_is_invalid},
      {ErrorDomain::tls, 5, WebErrorStatus::client_certificate_contains_errors},
      {ErrorDomain::tls, 4, WebErrorStatus::unknown},  // handshake failed
      {ErrorDomain::network, 302, WebErrorStatus::operation_canceled},
      {ErrorDomain::network, 399, WebErrorStatus::unknown},
      {ErrorDomain::policy, 102, WebErrorStatus::operation_canceled},
      {ErrorDomain::policy, 100, WebErrorStatus::unknown},
      {ErrorDomain::other, 39, WebErrorStatus::unknown},
  };
  for (const Case& c : cases) {
    // The streamed domain and code tell which row failed, and EXPECT lets the remaining rows still
    // run.
    EXPECT_EQ(framework::web_error_status(c.domain, c.code), c.status)
        << static_cast<int>(c.domain) << "/" << c.code;
  }
}

TEST(WebErrorStatus, CertificateProblemsByKind) {
  using namespace framework;
  struct Case {
    // Bits joined with "|", of which one status must come out. A bad identity wins over expiry,
    // and so does revocation. An empty set still answers certificate_is_invalid.
    unsigned problems;
    WebErrorStatus status;
  };
  const Case cases[] = {
      {certificate_bad_identity, WebErrorStatus::certificate_common_name_is_incorrect},
      {certificate_bad_identity | certificate_expired,
       WebErrorStatus::certificate_common_name_is_incorrect},
      {certificate_expired, WebErrorStatus::certificate_expired},
      {certificate_not_activated, WebErrorStatus::certificate_expired},
      {certificate_revoked | certificate_expired, WebErrorStatus::certificate_revoked},
      {certificate_unknown_ca, WebErrorStatus::certificate_is_invalid},
      {certificate_insecure, WebErrorStatus::certificate_is_invalid},
      {certificate_generic_error, WebErrorStatus::certificate_is_invalid},
      {0, WebErrorStatus::certificate_is_invalid},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(certificate_error_status(c.problems), c.status) << c.problems;
  }
}

// Inserting or reordering enumerators shifts these integers, which would change the meaning for
// whoever reads the status as a number.
TEST(WebErrorStatus, NumbersOfTheStatuses) {
  EXPECT_EQ(static_cast<int>(WebErrorStatus::certificate_is_invalid), 5);
  EXPECT_EQ(static_cast<int>(WebErrorStatus::timeout), 7);
  EXPECT_EQ(static_cast<int>(WebErrorStatus::connection_aborted), 9);
  EXPECT_EQ(static_cast<int>(WebErrorStatus::disconnected), 11);
  EXPECT_EQ(static_cast<int>(WebErrorStatus::cannot_connect), 12);
  EXPECT_EQ(static_cast<int>(WebErrorStatus::host_name_not_resolved), 13);
  EXPECT_EQ(static_cast<int>(WebErrorStatus::operation_canceled), 14);
}

}  // namespace
