# Installed binaries are stripped; their debugging information is kept apart, in a
# file of its own with a debug link from the binary to it: on Linux under
# lib/debug/.build-id/ as Debian's debug-symbol packages lay it out, on Windows in the
# SDK's debug/ folder.
#
#   qelerror_install_stripped(TARGET DESTINATION DIR COMPONENT NAME DEBUG_COMPONENT NAME)
#     after install(TARGETS TARGET ...): strips the installed file, links it to its
#     debugging information and installs that in DEBUG_COMPONENT.
option(QELERROR_STRIP_INSTALLED "Strip installed binaries and install their debugging information apart" ON)

set(QELERROR_STRIP_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/strip_installed.cmake)

function(qelerror_install_stripped target)
  cmake_parse_arguments(ARG "" "DESTINATION;COMPONENT;DEBUG_COMPONENT" "" ${ARGN})
  if(NOT QELERROR_STRIP_INSTALLED)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  # Debian's choice: a library keeps the symbols that relocation needs, a program none.
  if(WIN32 OR type STREQUAL "EXECUTABLE")
    set(strip_options --strip-all)
  else()
    set(strip_options --strip-unneeded)
  endif()
  # The debugging information is taken from the built file after each link, so that
  # the debug link's checksum matches whichever component is installed first.
  # The built file's name, which a custom command's output cannot ask of the target.
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(file_name ${name}${CMAKE_EXECUTABLE_SUFFIX})
  else()
    get_target_property(prefix ${target} PREFIX)
    if(prefix STREQUAL "prefix-NOTFOUND")
      set(prefix ${CMAKE_SHARED_LIBRARY_PREFIX})
    endif()
    set(file_name ${prefix}${name}${CMAKE_SHARED_LIBRARY_SUFFIX})
    get_target_property(version ${target} VERSION)
    if(version AND NOT WIN32)
      string(APPEND file_name .${version})
    endif()
  endif()
  set(debug_file ${PROJECT_BINARY_DIR}/debug/${file_name}.debug)
  add_custom_command(OUTPUT ${debug_file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/debug
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
    DEPENDS ${target} VERBATIM)
  add_custom_target(${target}_debug_info ALL DEPENDS ${debug_file})
  install(CODE "
    set(QELERROR_STRIP \"${CMAKE_STRIP}\")
    set(QELERROR_OBJCOPY \"${CMAKE_OBJCOPY}\")
    set(QELERROR_STRIP_OPTIONS \"${strip_options}\")
    set(QELERROR_INSTALLED \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ARG_DESTINATION}/$<TARGET_FILE_NAME:${target}>\")
    set(QELERROR_DEBUG_FILE \"${debug_file}\")
    include(\"${QELERROR_STRIP_SCRIPT}\")"
    COMPONENT ${ARG_COMPONENT})
  if(WIN32)
    install(FILES ${debug_file} DESTINATION debug COMPONENT ${ARG_DEBUG_COMPONENT})
  else()
    # Found by the build ID, as the debuggers look for it.
    install(CODE "
      execute_process(COMMAND \"${CMAKE_READELF}\" -n \"$<TARGET_FILE:${target}>\" OUTPUT_VARIABLE notes)
      if(NOT notes MATCHES \"Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)\")
        message(FATAL_ERROR \"$<TARGET_FILE:${target}> has no build ID\")
      endif()
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/\${CMAKE_MATCH_1}\" TYPE FILE
        RENAME \"\${CMAKE_MATCH_2}.debug\" FILES \"${debug_file}\")"
      COMPONENT ${ARG_DEBUG_COMPONENT})
  endif()
endfunction()
