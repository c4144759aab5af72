cmake_minimum_required(VERSION 3.22)
# Builds and runs the user examples against an installed qelerror: the C host through
# pkg-config, the C++ host and the logging host through the CMake package. With ROOT,
# the Debian packages installed by dpkg into that scratch root (the packages test makes
# it); without, the build installed into a fresh prefix.
# -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DLIBDIR=... -DBINDIR=... -DINCLUDEDIR=...
# (the build's CMAKE_INSTALL_* folders) [-DROOT=...]
file(REMOVE_RECURSE ${WORK_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/../packaging/run_command.cmake)

if(ROOT)
  set(prefix ${ROOT}/usr)
  # The .pc file names the system's folders: pkg-config puts them under the root.
  set(pkg_config_env PKG_CONFIG_LIBDIR=${prefix}/${LIBDIR}/pkgconfig PKG_CONFIG_SYSROOT_DIR=${ROOT})
else()
  set(prefix ${WORK_DIR}/prefix)
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  set(pkg_config_env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig)
endif()
foreach(file ${INCLUDEDIR}/qelerror.h ${INCLUDEDIR}/qelerror.hpp ${LIBDIR}/libqelerror.so ${BINDIR}/qelerr
             ${LIBDIR}/pkgconfig/qelerror.pc ${LIBDIR}/cmake/qelerror/qelerrorConfig.cmake
             ${LIBDIR}/cmake/qelerror/qelerrorConfigVersion.cmake share/man/man1/qelerr.1.gz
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
run(${CMAKE_COMMAND} -E env ${pkg_config_env} pkg-config --variable=libdir qelerror)
if(last_output MATCHES "//")
  message(FATAL_ERROR "the .pc file's libdir has a doubled slash: ${last_output}")
endif()

# The examples for users, built against the prefix: C through pkg-config, C++ through
# the CMake package.
run(${CMAKE_COMMAND} -E env ${pkg_config_env}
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
if(NOT last_output MATCHES "2 errors, newest from Helper")
  message(FATAL_ERROR "the C++ host said:\n${last_output}")
endif()
# The host with its own logging function receives the library's records.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/logging-host -B ${WORK_DIR}/logging-host -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/logging-host)
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR} QELERROR_LOG=all ${WORK_DIR}/logging-host/logging_host)
if(NOT last_output MATCHES "records received by the host: 3")
  message(FATAL_ERROR "the logging host said:\n${last_output}")
endif()
message(STATUS "installed package (${prefix}) consumed through CMake and pkg-config")
