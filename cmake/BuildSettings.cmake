# The maker's values; a real build passes its own with -D.
set(ORVIK_PANEL_HOST "panel.orvik.example" CACHE STRING "Host name of the maker's panel service")
set(ORVIK_SECOND_HOST "www.orvik.example" CACHE STRING "Second named host of the maker's domain")
set(ORVIK_MAKER_DOMAIN "orvik.example" CACHE STRING "The maker's domain")
set(ORVIK_APP_IDENTIFIER "com.orvik.desktop.ovel-dwell-pa" CACHE STRING "Application identifier")
set(ORVIK_SIGNIN_SERVICE "com.orvik.desktop.signin" CACHE STRING "Shared sign-in credential service name")
set(ORVIK_TITLE_FA "اول دول" CACHE STRING "Display title in Persian script")
set(ORVIK_MAKER_NAME_FA "اوریک" CACHE STRING "The maker's name in Persian script")
# Build trees configured earlier hold a former six-letter default in their cache; it gives way.
if(ORVIK_MAKER_NAME_FA STREQUAL "اورویک")
  set_property(CACHE ORVIK_MAKER_NAME_FA PROPERTY VALUE "اوریک")
endif()
# The default title of further windows: five letters of Persian script, 10 bytes of UTF-8.
string(LENGTH "${ORVIK_MAKER_NAME_FA}" maker_name_bytes)
if(NOT maker_name_bytes EQUAL 10)
  message(FATAL_ERROR "ORVIK_MAKER_NAME_FA must be five letters of Persian script (10 bytes of UTF-8), "
                      "got ${maker_name_bytes} bytes: ${ORVIK_MAKER_NAME_FA}")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
add_library(build_settings INTERFACE)
target_include_directories(build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
