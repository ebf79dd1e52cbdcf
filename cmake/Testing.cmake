find_package(GTest REQUIRED)
include(GoogleTest)

# orvik_unit_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS extra])
# A GoogleTest binary whose tests run in the plain and in the sanitizer build (label "unit").
function(orvik_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} NO_PRETTY_VALUES PROPERTIES LABELS "unit;${ARG_LABELS}" DISCOVERY_TIMEOUT 60)
endfunction()

# The web-platform-tests URL data, read by the URL tests and benchmark (beside the repository in CI).
set(ORVIK_WPT_URL_DIR "${PROJECT_SOURCE_DIR}/../shared/testdata/wpt-url"
    CACHE PATH "Directory of the web-platform-tests URL data")
