# orvik_embed(<output-var> <input> <namespace> <name> [BROTLI])
# Generates a .cpp that defines `std::span<const std::uint8_t> <namespace>::<name>()` holding the bytes of
# <input> (Brotli-compressed first with BROTLI) and appends that .cpp to <output-var>.
function(orvik_embed out_var input ns name)
  cmake_parse_arguments(ARG "BROTLI" "" "" ${ARGN})
  get_filename_component(input_abs ${input} ABSOLUTE)
  set(bytes_file ${input_abs})
  if(ARG_BROTLI)
    find_program(BROTLI_TOOL brotli REQUIRED)
    set(bytes_file ${CMAKE_CURRENT_BINARY_DIR}/embed/${name}.br)
    add_custom_command(OUTPUT ${bytes_file}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/embed
      COMMAND ${BROTLI_TOOL} --best --force --output=${bytes_file} ${input_abs}
      DEPENDS ${input_abs} VERBATIM)
  endif()
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/embed/${name}.cpp)
  add_custom_command(OUTPUT ${cpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${bytes_file} -DOUTPUT=${cpp} -DNAMESPACE=${ns} -DNAME=${name}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_bytes.cmake
    DEPENDS ${bytes_file} ${PROJECT_SOURCE_DIR}/cmake/embed_bytes.cmake VERBATIM)
  set(${out_var} ${${out_var}} ${cpp} PARENT_SCOPE)
endfunction()
