# qelerror_add_error_header(<target> CATALOGUE <folder> [OUTPUT <file>] [LANGUAGE <lang>]
#                           [GUARD <name>])
#
# Generates, at build time, a C header of the description files' codes as named
# constants ("qelerr header"), and makes <target> an INTERFACE library whose include
# folder holds it: link <target> and include the header by its file name. OUTPUT
# defaults to ${CMAKE_CURRENT_BINARY_DIR}/<target>/<target>.h; the header is made again
# when a description file of the folder changes (files added or removed are seen at the
# next configure).
function(qelerror_add_error_header target)
  cmake_parse_arguments(QELERROR_HEADER "" "CATALOGUE;OUTPUT;LANGUAGE;GUARD" "" ${ARGN})
  if(NOT QELERROR_HEADER_CATALOGUE)
    message(FATAL_ERROR "qelerror_add_error_header(${target}): CATALOGUE <folder> is required")
  endif()
  get_filename_component(catalogue "${QELERROR_HEADER_CATALOGUE}" ABSOLUTE)
  set(output "${QELERROR_HEADER_OUTPUT}")
  if(NOT output)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}/${target}.h")
  endif()
  get_filename_component(output "${output}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(output_dir "${output}" DIRECTORY)
  set(options)
  if(QELERROR_HEADER_LANGUAGE)
    list(APPEND options --lang ${QELERROR_HEADER_LANGUAGE})
  endif()
  if(QELERROR_HEADER_GUARD)
    list(APPEND options --guard ${QELERROR_HEADER_GUARD})
  endif()
  # The tool of this build, or the installed package's.
  if(TARGET qelerr)
    set(tool qelerr)
  else()
    set(tool qelerror::qelerr)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${catalogue}/*.xml")
  file(MAKE_DIRECTORY "${output_dir}")
  add_custom_command(OUTPUT "${output}"
    COMMAND ${tool} header --dir "${catalogue}" ${options} --output "${output}"
    DEPENDS ${sources} ${tool}
    COMMENT "Writing the error codes of ${catalogue} into ${output}"
    VERBATIM)
  add_custom_target(${target}_header DEPENDS "${output}")
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE "${output_dir}")
  add_dependencies(${target} ${target}_header)
endfunction()
