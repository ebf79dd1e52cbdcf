#!/usr/bin/env bash
# The launcher of secret_service_store_test's cases (ctest): lists the cases as the binary does, and
# runs one case against a fresh gnome-keyring, or, for the unreachable-service suite, with no session
# bus at all.
#   case_with_keyring.sh TEST_BINARY --gtest_list_tests|--gtest_filter=SUITE.CASE [ARGS...]
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
source "$here/../support/gtest_case.sh"
gtest_case_suite case_with_keyring "$@"
case $suite in
  SecretServiceStoreTest | SecretServiceStoreLockedTest) exec "$here/with_keyring.sh" "$@" ;;
  SecretServiceUnreachableTest)
    exec env -u DISPLAY -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus "$@"
    ;;
  *)
    echo "case_with_keyring: no keyring set-up for the suite $suite (add it to $0)" >&2
    exit 1
    ;;
esac
