#!/usr/bin/env bash
# The launcher of signin_net_test's cases (ctest): lists the cases as the binary does, and runs one
# case inside tests/env/testenv with the stand-in service its suite needs.
#   case_in_test_network.sh TEST_BINARY --gtest_list_tests|--gtest_filter=SUITE.CASE [ARGS...]
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
source "$here/../support/gtest_case.sh"
gtest_case_suite case_in_test_network "$@"
case $suite in
  Wire | Service | Proxy | Timeout) mode=trusted ;;
  NoService) mode=none ;;
  Untrusted) mode=untrusted ;;
  Silent) mode=silent ;;
  *)
    echo "case_in_test_network: no service mode for the suite $suite (add it to $0)" >&2
    exit 1
    ;;
esac
exec "$here/../env/testenv" "$here/run_with_service.sh" "$mode" "$@"
