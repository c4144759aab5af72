# qelerror_add_error_header(<target> CATALOGUE <folder> [OUTPUT <file>] [LANGUAGE <lang>]
#                           [GUARD <name>])
#
# Generates, at build time, a C header of the description files' codes as named
# constants ("qelerr header"), and makes <target> an INTERFACE library whose include
# folder holds it: link <target> and include the header by its file name. OUTPUT
# defaults to ${CMAKE_CURRENT_BINARY_DIR}/<target>/<target>.h; the header is made again
# when a description file of the folder changes (files added or removed are seen at the
# next configure).
#
# The header is made on the build machine. Cross-compiling, the tool that runs is the
# build machine's own qelerr (QELERROR_BUILD_MACHINE_QELERR, found on the build machine's
# PATH unless set), else the target's qelerror::qelerr through
# CMAKE_CROSSCOMPILING_EMULATOR, as qelerror_add_catalogue runs it; the header is the
# same whichever makes it. Needs the tool: the qelerr package (with the SDK on Windows).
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
  # The tool of this build, or the installed package's; cross-compiling, one that runs
  # on the build machine.
  if(TARGET qelerr)
    set(tool qelerr)
    set(depends qelerr)
  elseif(NOT CMAKE_CROSSCOMPILING)
    if(NOT TARGET qelerror::qelerr)
      message(FATAL_ERROR "qelerror_add_error_header(${target}): the qelerr tool (qelerror::qelerr) is not "
                          "available: install the qelerr package (it brings the tool; libqelerror-dev brings "
                          "this function)")
    endif()
    set(tool qelerror::qelerr)
    set(depends qelerror::qelerr)
  else()
    find_program(QELERROR_BUILD_MACHINE_QELERR qelerr NO_CMAKE_FIND_ROOT_PATH
      DOC "qelerr of the build machine, which makes headers of codes when cross-compiling")
    if(QELERROR_BUILD_MACHINE_QELERR)
      set(tool "${QELERROR_BUILD_MACHINE_QELERR}")
      set(depends "${QELERROR_BUILD_MACHINE_QELERR}")
    elseif(CMAKE_CROSSCOMPILING_EMULATOR AND TARGET qelerror::qelerr)
      set(tool ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:qelerror::qelerr>)
      set(depends qelerror::qelerr)
    else()
      message(FATAL_ERROR "qelerror_add_error_header(${target}): cross-compiling, no qelerr runs on this machine: "
                          "install the build machine's qelerr (Debian: the qelerr package) or set "
                          "QELERROR_BUILD_MACHINE_QELERR to it, or set CMAKE_CROSSCOMPILING_EMULATOR to run the "
                          "target's")
    endif()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${catalogue}/*.xml")
  file(MAKE_DIRECTORY "${output_dir}")
  add_custom_command(OUTPUT "${output}"
    COMMAND ${tool} header --dir "${catalogue}" ${options} --output "${output}"
    DEPENDS ${sources} ${depends}
    COMMENT "Writing the error codes of ${catalogue} into ${output}"
    VERBATIM)
  add_custom_target(${target}_header DEPENDS "${output}")
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE "${output_dir}")
  add_dependencies(${target} ${target}_header)
endfunction()
