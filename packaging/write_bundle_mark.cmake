# Writes the bundle-type mark into an executable: the kind of package it is packed into, NUL-padded to
# the size of the section that framework/bundle_mark.cpp reads.
#
#   cmake -DEXECUTABLE=FILE -DBUNDLE_TYPE=deb [-DOBJCOPY=objcopy] -P write_bundle_mark.cmake
#
# or, after include(), orvik_write_bundle_mark(FILE TYPE OBJCOPY). A kind that is not 1 to 31 lower-case
# letters or digits, or an executable without the section, stops with an error and leaves FILE as it was.

set(ORVIK_BUNDLE_MARK_SECTION .orvik_bundle_type)
set(ORVIK_BUNDLE_MARK_SIZE 32)

function(orvik_write_bundle_mark executable type objcopy)
  if(NOT type MATCHES "^[a-z0-9]+$")
    message(FATAL_ERROR "bundle mark: \"${type}\" is not lower-case letters or digits")
  endif()
  string(LENGTH "${type}" length)
  if(NOT length LESS ORVIK_BUNDLE_MARK_SIZE)
    message(FATAL_ERROR "bundle mark: \"${type}\" is longer than 31 characters")
  endif()
  set(work "${executable}.bundle-mark")
  file(WRITE "${work}.old" "")
  execute_process(
    COMMAND ${objcopy} --dump-section ${ORVIK_BUNDLE_MARK_SECTION}=${work}.old "${executable}" ${work}.probe
    RESULT_VARIABLE status ERROR_VARIABLE error)
  file(SIZE "${work}.old" old_size)
  file(REMOVE "${work}.probe")
  if(NOT status EQUAL 0 OR NOT old_size EQUAL ORVIK_BUNDLE_MARK_SIZE)
    file(REMOVE "${work}.old")
    message(FATAL_ERROR "bundle mark: ${executable} has no ${ORVIK_BUNDLE_MARK_SIZE}-byte section "
                        "${ORVIK_BUNDLE_MARK_SECTION}: ${error}")
  endif()
  # The kind, then NUL bytes up to the section's size.
  file(WRITE "${work}.new" "${type}")
  execute_process(COMMAND truncate --size=${ORVIK_BUNDLE_MARK_SIZE} "${work}.new" RESULT_VARIABLE status)
  if(status EQUAL 0)
    execute_process(
      COMMAND ${objcopy} --update-section ${ORVIK_BUNDLE_MARK_SECTION}=${work}.new "${executable}" "${work}.out"
      RESULT_VARIABLE status ERROR_VARIABLE error)
  endif()
  file(REMOVE "${work}.old" "${work}.new")
  if(NOT status EQUAL 0)
    file(REMOVE "${work}.out")
    message(FATAL_ERROR "bundle mark: cannot write the mark into ${executable}: ${error}")
  endif()
  file(RENAME "${work}.out" "${executable}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED EXECUTABLE OR NOT DEFINED BUNDLE_TYPE)
    message(FATAL_ERROR "usage: cmake -DEXECUTABLE=FILE -DBUNDLE_TYPE=KIND [-DOBJCOPY=objcopy] "
                        "-P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  if(NOT DEFINED OBJCOPY)
    set(OBJCOPY objcopy)
  endif()
  orvik_write_bundle_mark("${EXECUTABLE}" "${BUNDLE_TYPE}" "${OBJCOPY}")
endif()
