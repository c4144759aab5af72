# qelerror_add_catalogue(<target> <dir>)
#
# For a host program built with CMake: checks the description files of <dir> at build
# time (qelerr check --werror), copies them into the folder `qelerror` beside the
# target's executable, where the library reads them, and compiles their image there
# (qelerr compile), which the library's starts then map: target <target>_catalogue, part
# of "all", run again whenever a file of <dir> changes. Needs the tool, qelerror::qelerr (the package brings it); when
# cross-compiling it runs through CMAKE_CROSSCOMPILING_EMULATOR, and without one the
# files are only copied (the installer compiles the image on the target machine).
function(qelerror_add_catalogue target dir)
  if(NOT TARGET qelerror::qelerr)
    message(FATAL_ERROR "qelerror_add_catalogue: the qelerr tool (qelerror::qelerr) is not available")
  endif()
  get_filename_component(dir "${dir}" ABSOLUTE)
  file(GLOB files CONFIGURE_DEPENDS "${dir}/*.xml")
  if(NOT files)
    message(FATAL_ERROR "qelerror_add_catalogue: no description files (*.xml) in ${dir}")
  endif()
  set(out "$<TARGET_FILE_DIR:${target}>/qelerror")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_catalogue.stamp")
  set(tool ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:qelerror::qelerr>)
  set(steps COMMAND ${CMAKE_COMMAND} -E make_directory "${out}"
            COMMAND ${CMAKE_COMMAND} -E copy_if_different ${files} "${out}")
  if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
    set(steps COMMAND ${tool} check --werror --quiet "${dir}" ${steps} COMMAND ${tool} compile --dir "${out}")
  endif()
  add_custom_command(OUTPUT "${stamp}" ${steps} COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    DEPENDS ${files} qelerror::qelerr
    COMMENT "Checking and compiling the description files of ${target}" VERBATIM)
  # Part of "all", after the target (whose folder it writes into).
  add_custom_target(${target}_catalogue ALL DEPENDS "${stamp}")
endfunction()
