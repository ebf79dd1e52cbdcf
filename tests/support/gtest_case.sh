# Sourced by the launchers of single GoogleTest cases (ctest):
#   gtest_case_suite LAUNCHER TEST_BINARY --gtest_list_tests|--gtest_filter=SUITE.CASE [ARGS...]
# runs the listing as it stands, sets `suite` to SUITE for a filter, and stops with 2 for anything else.
gtest_case_suite() {
  local launcher=$1
  shift
  case ${2:-} in
    --gtest_list_tests) exec "$@" ;;
    --gtest_filter=*.*)
      suite=${2#--gtest_filter=}
      suite=${suite%%.*}
      ;;
    *)
      echo "$launcher: expected --gtest_list_tests or --gtest_filter=SUITE.CASE, got '${2:-}'" >&2
      exit 2
      ;;
  esac
}
