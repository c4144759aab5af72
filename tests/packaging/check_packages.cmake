cmake_minimum_required(VERSION 3.22)
# Makes the packages with cpack and checks them as their users meet them. Windows: the
# SDK zip. Linux: the Debian packages, installed with dpkg into a scratch root (left in
# WORK/root for the install test), and the .tar.gz.
# -DBUILD_DIR= -DWORK= -DWINDOWS=ON|OFF -DVERSION= [-DLINTIAN= -DDOCS=<doc naming lintian's warnings>]
# [-DOBJDUMP=] (Windows) [-DREADELF= -DARCH=<multiarch triplet> -DSOURCE_DIR= -DCC= -DCXX=
# -DPACKAGE_BUILD=<folder>] (Linux)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)
if(WINDOWS)
  set(generators ZIP)
else()
  set(generators "DEB;TGZ")
  # The Debian packages come from a build configured as Debian's own tools configure
  # one, for /usr (GNUInstallDirs then gives the multiarch folder), in the build type
  # that is shipped, Release: its -dbgsym packages hold real debugging information.
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${PACKAGE_BUILD} -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=Release
      -DQELERROR_BUILD_TESTS=OFF -DQELERROR_BUILD_EXAMPLES=OFF -DQELERROR_BUILD_TOOLS=ON -DQELERROR_INSTALL=ON
      -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX})
  run(${CMAKE_COMMAND} --build ${PACKAGE_BUILD})
  set(BUILD_DIR ${PACKAGE_BUILD})
endif()
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G "${generators}" -B ${WORK} --config ${BUILD_DIR}/CPackConfig.cmake
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err WORKING_DIRECTORY ${BUILD_DIR})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${out}\n${err}")
endif()

# require(LISTING ENTRIES...): every entry stands in the listing.
function(require listing)
  foreach(entry IN LISTS ARGN)
    string(FIND "${listing}" "${entry}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the package lacks ${entry}; it holds:\n${listing}")
    endif()
  endforeach()
endfunction()
# forbid(LISTING WHAT ENTRIES...): no entry stands in the listing.
function(forbid listing what)
  foreach(entry IN LISTS ARGN)
    string(FIND "${listing}" "${entry}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${what} holds ${entry}:\n${listing}")
    endif()
  endforeach()
endfunction()

if(WINDOWS)
  include(${CMAKE_CURRENT_LIST_DIR}/check_sdk.cmake)
  return()
endif()

# The packages, by Debian's names.
set(packages libqelerror1 libqelerror-dev qelerr)
foreach(package IN LISTS packages ITEMS libqelerror1-dbgsym qelerr-dbgsym)
  file(GLOB deb ${WORK}/${package}_${VERSION}_*.deb)
  if(NOT deb)
    file(GLOB made ${WORK}/*.deb)
    message(FATAL_ERROR "cpack made no ${package} package; it made: ${made}")
  endif()
  set(deb_${package} ${deb})
endforeach()
file(GLOB tgz ${WORK}/*.tar.gz)
if(NOT tgz)
  message(FATAL_ERROR "cpack made no .tar.gz in ${WORK}")
endif()

# Installed with dpkg into a root of its own: an empty database, dependencies outside it.
set(root ${WORK}/root)
file(MAKE_DIRECTORY ${root}/var/lib/dpkg/info ${root}/var/lib/dpkg/updates)
file(TOUCH ${root}/var/lib/dpkg/status)
run(dpkg --root=${root} --force-depends --force-script-chrootless --force-not-root -i
    ${deb_libqelerror1} ${deb_libqelerror-dev} ${deb_qelerr} ${deb_libqelerror1-dbgsym} ${deb_qelerr-dbgsym})

set(libdir /usr/lib/${ARCH})
run(dpkg --root=${root} -L libqelerror1)
set(listing "${last_output}")
require("${listing}" ${libdir}/libqelerror.so.1\n ${libdir}/libqelerror.so.${VERSION}
        /usr/share/doc/libqelerror1/copyright /usr/share/doc/libqelerror1/changelog.gz)
forbid("${listing}" "the runtime package" /include/ ${libdir}/libqelerror.so\n /bin/ /lib/debug/)
run(dpkg --root=${root} -L libqelerror-dev)
set(listing "${last_output}")
require("${listing}" /usr/include/qelerror.h /usr/include/qelerror.hpp ${libdir}/libqelerror.so\n
        ${libdir}/pkgconfig/qelerror.pc ${libdir}/cmake/qelerror/qelerrorConfig.cmake
        ${libdir}/cmake/qelerror/qelerrorTargets.cmake /usr/share/doc/libqelerror-dev/copyright
        ${libdir}/cmake/qelerror/qelerrorHeader.cmake ${libdir}/cmake/qelerror/qelerrorCatalogue.cmake
        /usr/share/doc/libqelerror-dev/changelog.gz /usr/share/doc/libqelerror-dev/programming-guide.md)
forbid("${listing}" "the development package" libqelerror.so.1\n /bin/)
run(dpkg --root=${root} -L qelerr)
set(listing "${last_output}")
require("${listing}" /usr/bin/qelerr /usr/share/man/man1/qelerr.1.gz /usr/share/bash-completion/completions/qelerr
        /usr/share/doc/qelerr/copyright /usr/share/doc/qelerr/changelog.gz
        ${libdir}/cmake/qelerror/qelerrorToolTargets.cmake /usr/share/qelerror/description-file.xsd)
forbid("${listing}" "the tool package" libqelerror.so /include/ /man1/qelerr.1\n qelerrorHeader.cmake
       qelerrorCatalogue.cmake)

# Data files (everything but the programs and the libraries) are 0644.
foreach(package IN LISTS packages)
  run(dpkg-deb -c ${deb_${package}})
  string(REGEX MATCHALL "(^|\n)-[rwx-]+ [^\n]*" entries "${last_output}")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "/usr/bin/|\\.so[.0-9]*$")
      continue()
    endif()
    if(NOT entry MATCHES "^\n?-rw-r--r-- ")
      message(FATAL_ERROR "${package}: a data file of another mode:${entry}")
    endif()
  endforeach()
endforeach()

# The development package asks for exactly its library's version.
run(dpkg-deb -f ${deb_libqelerror-dev} Depends)
if(NOT last_output MATCHES "^libqelerror1 \\(= ${VERSION}\\)")
  message(FATAL_ERROR "libqelerror-dev depends on: ${last_output}")
endif()
# The library's package tells dpkg-shlibdeps of its SONAME, and dpkg runs ldconfig.
run(dpkg-deb --info ${deb_libqelerror1} shlibs)
if(NOT last_output MATCHES "^libqelerror 1 libqelerror1 \\(= ${VERSION}\\)")
  message(FATAL_ERROR "shlibs of libqelerror1: ${last_output}")
endif()

# copyright machine-readable, changelog and manual page compressed; the changelog's
# latest entry and the manual page's footer name this version.
foreach(package IN LISTS packages)
  file(STRINGS ${root}/usr/share/doc/${package}/copyright format LIMIT_COUNT 1)
  if(NOT format STREQUAL "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
    message(FATAL_ERROR "${package}'s copyright file is not machine-readable: ${format}")
  endif()
endforeach()
run(gzip -dc ${root}/usr/share/doc/libqelerror1/changelog.gz)
if(NOT last_output MATCHES "^qelerror \\(${VERSION}\\) ")
  message(FATAL_ERROR "the changelog's latest entry is not ${VERSION}:\n${last_output}")
endif()
run(gzip -dc ${root}/usr/share/man/man1/qelerr.1.gz)
if(NOT last_output MATCHES "\n?\\.TH qelerr 1 \"qelerror ${VERSION}\"")
  message(FATAL_ERROR "the manual page's footer does not name ${VERSION}")
endif()

# Stripped binaries, linked to their debugging information in the -dbgsym packages
# under the build ID, where the debuggers look.
foreach(binary ${libdir}/libqelerror.so.${VERSION} /usr/bin/qelerr)
  run(${READELF} -S -n ${root}${binary})
  set(sections "${last_output}")
  if(sections MATCHES "\\.debug_|\\.symtab")
    message(FATAL_ERROR "${binary} is not stripped:\n${sections}")
  endif()
  if(NOT sections MATCHES "\\.gnu_debuglink")
    message(FATAL_ERROR "${binary} has no debug link")
  endif()
  if(NOT sections MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${binary} has no build ID")
  endif()
  set(debug_file ${root}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
  if(NOT EXISTS ${debug_file})
    message(FATAL_ERROR "no debugging information for ${binary} at ${debug_file}")
  endif()
  run(${READELF} -S ${debug_file})
  if(NOT last_output MATCHES "\\.symtab" OR NOT last_output MATCHES "\\.debug_info" OR NOT last_output MATCHES "\\.debug_line")
    message(FATAL_ERROR "${debug_file} holds no symbols or no debugging information:\n${last_output}")
  endif()
  file(SIZE ${root}${binary} stripped)
  file(SIZE ${debug_file} debug)
  message(STATUS "${binary}: ${stripped} bytes, its debugging information ${debug} bytes")
endforeach()
run(${READELF} -d ${root}${libdir}/libqelerror.so.${VERSION})
if(NOT last_output MATCHES "SONAME.*\\[libqelerror\\.so\\.1\\]")
  message(FATAL_ERROR "no SONAME libqelerror.so.1:\n${last_output}")
endif()

# pkg-config of the installed system adds no include option beyond /usr/include.
run(${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${root}${libdir}/pkgconfig pkg-config --cflags qelerror)
string(STRIP "${last_output}" cflags)
if(NOT cflags STREQUAL "" AND NOT cflags STREQUAL "-I/usr/include")
  message(FATAL_ERROR "pkg-config --cflags qelerror gives: ${cflags}")
endif()

# Lintian, Debian's own judge, of every package: no error; every warning named with its
# reason in the docs.
if(LINTIAN)
  execute_process(COMMAND ${LINTIAN} --allow-root --no-tag-display-limit
                          ${deb_libqelerror1} ${deb_libqelerror-dev} ${deb_qelerr}
                          ${deb_libqelerror1-dbgsym} ${deb_qelerr-dbgsym}
    OUTPUT_VARIABLE report ERROR_VARIABLE report_err)
  message(STATUS "lintian:\n${report}")
  if(report MATCHES "(^|\n)E: ")
    message(FATAL_ERROR "lintian reports errors:\n${report}\n${report_err}")
  endif()
  file(READ ${DOCS} docs)
  string(REGEX MATCHALL "(^|\n)W: [^ ]+ [^ \n]+" warnings "${report}")
  foreach(warning IN LISTS warnings)
    string(REGEX REPLACE "^\n?W: [^ ]+ " "" tag "${warning}")
    string(FIND "${docs}" "`${tag}`" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "lintian's warning ${tag} is not explained in ${DOCS}")
    endif()
  endforeach()
endif()

run(${CMAKE_COMMAND} -E tar tf ${tgz})
require("${last_output}" include/qelerror.h lib/${ARCH}/libqelerror.so.1 bin/qelerr lib/${ARCH}/pkgconfig/qelerror.pc
        lib/debug/.build-id/)
message(STATUS "the Debian packages install into ${root} as laid out; ${tgz} as expected")
