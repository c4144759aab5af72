# Installs the built library into a fresh prefix, then builds and runs the user examples
# against it: the C host through pkg-config, the C++ host through the CMake package.
# -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DLIBDIR=... -DBINDIR=... -DINCLUDEDIR=...
# (the build's CMAKE_INSTALL_* folders)
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file ${INCLUDEDIR}/qelerror.h ${INCLUDEDIR}/qelerror.hpp ${LIBDIR}/libqelerror.so ${BINDIR}/qelerr
             ${LIBDIR}/pkgconfig/qelerror.pc ${LIBDIR}/cmake/qelerror/qelerrorConfig.cmake
             ${LIBDIR}/cmake/qelerror/qelerrorConfigVersion.cmake ${LIBDIR}/cmake/qelerror/qelerrorCatalogue.cmake
             share/man/man1/qelerr.1
             share/bash-completion/completions/qelerr)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
run(readelf -d ${prefix}/${LIBDIR}/libqelerror.so)
if(NOT last_output MATCHES "SONAME.*libqelerror\\.so\\.1\\]")
  message(FATAL_ERROR "no SONAME libqelerror.so.1:\n${last_output}")
endif()

# The .pc file's paths are clean: no doubled slash.
run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig pkg-config --variable=libdir qelerror)
if(last_output MATCHES "//")
  message(FATAL_ERROR "the .pc file's libdir has a doubled slash: ${last_output}")
endif()

# The examples for users, built against the prefix: C through pkg-config, C++ through
# the CMake package.
run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig
    ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/c-host -B ${WORK_DIR}/c-host)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/c-host)
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR} ${WORK_DIR}/c-host/c_host)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/cpp-host -B ${WORK_DIR}/cpp-host -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cpp-host)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cpp-host --target qelerr_version)
if(NOT last_output MATCHES "qelerr [0-9]")
  message(FATAL_ERROR "the package's qelerror::qelerr said:\n${last_output}")
endif()
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR} ${WORK_DIR}/cpp-host/cpp_host)
if(NOT last_output MATCHES "2 errors, newest from Helper" OR NOT last_output MATCHES "description files loaded: 4")
  message(FATAL_ERROR "the C++ host said:\n${last_output}")
endif()
# qelerror_add_catalogue put the checked files and their image beside it.
if(NOT EXISTS ${WORK_DIR}/cpp-host/qelerror/net.en-us.xml OR NOT EXISTS ${WORK_DIR}/cpp-host/qelerror/qelerror.image)
  message(FATAL_ERROR "qelerror_add_catalogue left no catalogue beside the C++ host")
endif()
# The host with its own logging function receives the library's records.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/logging-host -B ${WORK_DIR}/logging-host -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/logging-host)
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR} QELERROR_LOG=all ${WORK_DIR}/logging-host/logging_host)
if(NOT last_output MATCHES "records received by the host: 3")
  message(FATAL_ERROR "the logging host said:\n${last_output}")
endif()
message(STATUS "installed package consumed through CMake and pkg-config")
