# The distribution's hardening flags (fortified functions, stack protector, read-only relocations bound
# at start) from dpkg-buildflags, for every target of an optimised build, so the packaged program
# carries them. Debug and sanitizer builds keep their own flags: _FORTIFY_SOURCE needs optimisation.
option(ORVIK_HARDENING "Build with the hardening flags of dpkg-buildflags (optimised builds)" ON)

string(TOUPPER "${CMAKE_BUILD_TYPE}" hardening_build_type)
if(ORVIK_HARDENING AND NOT ORVIK_SANITIZE AND NOT ORVIK_TSAN AND NOT ORVIK_FUZZ
   AND hardening_build_type MATCHES "^(RELEASE|RELWITHDEBINFO|MINSIZEREL)$")
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT DPKG_BUILDFLAGS)
    message(FATAL_ERROR "hardening: dpkg-buildflags (package dpkg-dev) is missing; "
                        "configure with -DORVIK_HARDENING=OFF to build without the hardening flags")
  endif()
  # hardening=+all adds bindnow (-z now) to the defaults.
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "hardening: dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # The build type chooses optimisation and debug information.
    list(FILTER flags EXCLUDE REGEX "^(-O[0-9sgz]?|-g[0-9]?)$")
    set(hardening_${kind} ${flags})
  endforeach()
  add_compile_options(${hardening_CPPFLAGS} ${hardening_CXXFLAGS})
  add_link_options(${hardening_LDFLAGS})
endif()
