#!/usr/bin/env bash
# The launcher of signin_net_test's cases (ctest): lists the cases as the binary does, and runs one
# case inside tests/env/testenv with the stand-in service its suite needs.
#   case_in_test_network.sh TEST_BINARY --gtest_list_tests|--gtest_filter=SUITE.CASE [ARGS...]
set -euo pipefail
case ${2:-} in
  --gtest_list_tests) exec "$@" ;;
  --gtest_filter=*.*)
    suite=${2#--gtest_filter=}
    suite=${suite%%.*}
    ;;
  *)
    echo "case_in_test_network: expected --gtest_list_tests or --gtest_filter=SUITE.CASE, got '${2:-}'" >&2
    exit 2
    ;;
esac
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
here=$(dirname "$(readlink -f "$0")")
exec "$here/../env/testenv" "$here/run_with_service.sh" "$mode" "$@"
