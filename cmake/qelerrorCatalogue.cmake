# qelerror_add_catalogue(<target> <dir>)
#
# For a host program built with CMake: checks the description files of <dir> at build
# time (qelerr check --werror), copies them into the folder `qelerror` beside the
# target's executable, where the library reads them, removes the description files
# there that <dir> no longer holds, and compiles their image there (qelerr compile,
# which writes it read-only and replaces it only by a rename), which the library's
# starts then map: target <target>_catalogue, part of "all", run again whenever a file
# of <dir> changes (files added or removed are seen at the next configure, which the
# build runs by itself). When cross-compiling it runs the target's tool through
# CMAKE_CROSSCOMPILING_EMULATOR; without one the files are only copied and an image
# left from before is removed (the installer compiles the image on the target machine).
#
# qelerror_install_catalogue(DIR <dir> DESTINATION <folder> [COMPONENT <component>])
#
# Installs the description files of <dir> into <folder> (relative to the install
# prefix, or absolute), mode 0644, and compiles their image there at install time
# (qelerr compile --dir), as the installed files are. A staged install (DESTDIR set, as
# packaging does) installs the files only: an image made in the staging folder would not
# match the files once they are unpacked on the target (their times and inodes differ),
# so the package's own post-installation step runs `qelerr compile --dir <folder>`.
#
# Both need the tool, qelerror::qelerr: the qelerr package (with the SDK on Windows).
#
# Run as a script (cmake -DQELERROR_CATALOGUE_SYNC=ON -DLIST=<file naming the files> -DOUT=...
# [-DDROP_IMAGE=ON] -P qelerrorCatalogue.cmake), the copying step of qelerror_add_catalogue.
if(CMAKE_SCRIPT_MODE_FILE AND QELERROR_CATALOGUE_SYNC)
  cmake_minimum_required(VERSION 3.16)
  file(STRINGS "${LIST}" FILES)
  file(MAKE_DIRECTORY "${OUT}")
  set(wanted)
  foreach(file IN LISTS FILES)
    get_filename_component(name "${file}" NAME)
    list(APPEND wanted "${name}")
  endforeach()
  file(GLOB present RELATIVE "${OUT}" "${OUT}/*.xml")
  foreach(name IN LISTS present)
    if(NOT name IN_LIST wanted)
      file(REMOVE "${OUT}/${name}")
    endif()
  endforeach()
  if(DROP_IMAGE)
    file(REMOVE "${OUT}/qelerror.image")
  endif()
  foreach(file IN LISTS FILES)
    get_filename_component(name "${file}" NAME)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${file}" "${OUT}/${name}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot copy ${file} into ${OUT}")
    endif()
  endforeach()
  return()
endif()

set(QELERROR_CATALOGUE_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(_qelerror_require_tool caller)
  if(NOT TARGET qelerror::qelerr)
    message(FATAL_ERROR "${caller}: the qelerr tool (qelerror::qelerr) is not available: install the qelerr "
                        "package (it brings the tool; libqelerror-dev brings this function), or build this tree "
                        "with QELERROR_BUILD_TOOLS=ON")
  endif()
endfunction()

function(qelerror_add_catalogue target dir)
  _qelerror_require_tool(qelerror_add_catalogue)
  get_filename_component(dir "${dir}" ABSOLUTE)
  file(GLOB files CONFIGURE_DEPENDS "${dir}/*.xml")
  if(NOT files)
    message(FATAL_ERROR "qelerror_add_catalogue: no description files (*.xml) in ${dir}")
  endif()
  set(out "$<TARGET_FILE_DIR:${target}>/qelerror")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_catalogue.stamp")
  set(tool ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:qelerror::qelerr>)
  set(compiles OFF)
  if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
    set(compiles ON)
  endif()
  if(compiles)
    set(drop_image OFF)
  else()
    set(drop_image ON)
  endif()
  # The files, one a line, for the copying step.
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_catalogue.files")
  string(REPLACE ";" "\n" lines "${files}\n")
  set(written "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" written)
  endif()
  if(NOT written STREQUAL lines)  # rewritten only when it differs, so that nothing runs for nothing
    file(WRITE "${list_file}" "${lines}")
  endif()
  set(steps COMMAND ${CMAKE_COMMAND} -DQELERROR_CATALOGUE_SYNC=ON "-DLIST=${list_file}" "-DOUT=${out}"
                    -DDROP_IMAGE=${drop_image} -P "${QELERROR_CATALOGUE_SCRIPT}")
  if(compiles)
    set(steps COMMAND ${tool} check --werror --quiet "${dir}" ${steps} COMMAND ${tool} compile --dir "${out}")
  endif()
  add_custom_command(OUTPUT "${stamp}" ${steps} COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    DEPENDS ${files} "${list_file}" qelerror::qelerr "${QELERROR_CATALOGUE_SCRIPT}"
    COMMENT "Checking and compiling the description files of ${target}" VERBATIM)
  # Part of "all", after the target (whose folder it writes into).
  add_custom_target(${target}_catalogue ALL DEPENDS "${stamp}")
endfunction()

function(qelerror_install_catalogue)
  cmake_parse_arguments(ARG "" "DIR;DESTINATION;COMPONENT" "" ${ARGN})
  if(NOT ARG_DIR OR NOT ARG_DESTINATION)
    message(FATAL_ERROR "qelerror_install_catalogue: DIR <folder> and DESTINATION <folder> are required")
  endif()
  _qelerror_require_tool(qelerror_install_catalogue)
  get_filename_component(dir "${ARG_DIR}" ABSOLUTE)
  file(GLOB files "${dir}/*.xml")
  if(NOT files)
    message(FATAL_ERROR "qelerror_install_catalogue: no description files (*.xml) in ${dir}")
  endif()
  set(component)
  if(ARG_COMPONENT)
    set(component COMPONENT ${ARG_COMPONENT})
  endif()
  install(FILES ${files} DESTINATION "${ARG_DESTINATION}"
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ ${component})
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()  # the target's tool cannot run here: the installer compiles the image
  endif()
  install(CODE "
    set(folder \"${ARG_DESTINATION}\")
    if(NOT IS_ABSOLUTE \"\${folder}\")
      set(folder \"\${CMAKE_INSTALL_PREFIX}/\${folder}\")
    endif()
    if(DEFINED ENV{DESTDIR} AND NOT \"\$ENV{DESTDIR}\" STREQUAL \"\")
      message(STATUS \"Not compiling the image of \${folder} in a staged install: run qelerr compile --dir \${folder} after unpacking\")
    else()
      message(STATUS \"Compiling the image of \${folder}\")
      execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} \"$<TARGET_FILE:qelerror::qelerr>\" compile --dir \"\${folder}\"
        RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
      if(failed)
        message(FATAL_ERROR \"qelerr compile --dir \${folder} failed:\\n\${out}\")
      endif()
    endif()"
    ${component})
endfunction()
