# Makes the packages with cpack and checks what they hold: the Windows SDK zip, or the
# .deb (installed with dpkg into a scratch root) and the .tar.gz.
# -DBUILD_DIR= -DWORK= -DWINDOWS=ON|OFF
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if(WINDOWS)
  set(generators ZIP)
else()
  set(generators "DEB;TGZ")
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

if(WINDOWS)
  file(GLOB zip ${WORK}/*.zip)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zip} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  require("${listing}" bin/qelerror.dll bin/qelerr.exe lib/qelerror.lib lib/libqelerror.dll.a lib/qelerror.def
          include/qelerror.h include/qelerror.hpp lib/cmake/qelerror/qelerrorConfig.cmake docs/platforms.md)
  message(STATUS "SDK zip ${zip} as expected")
  return()
endif()

file(GLOB deb ${WORK}/*.deb)
file(GLOB tgz ${WORK}/*.tar.gz)
if(NOT deb OR NOT tgz)
  message(FATAL_ERROR "cpack made no .deb or no .tar.gz in ${WORK}")
endif()
# dpkg into a root of its own: an empty database, dependencies not looked for there.
set(root ${WORK}/root)
file(MAKE_DIRECTORY ${root}/var/lib/dpkg/info ${root}/var/lib/dpkg/updates)
file(TOUCH ${root}/var/lib/dpkg/status)
execute_process(COMMAND dpkg --root=${root} --force-depends --force-script-chrootless --force-not-root -i ${deb}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg -i ${deb} into ${root} failed:\n${out}\n${err}")
endif()
execute_process(COMMAND dpkg --root=${root} -L qelerror OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
require("${listing}" /include/qelerror.h /include/qelerror.hpp /libqelerror.so.1 /bin/qelerr
        /pkgconfig/qelerror.pc /cmake/qelerror/qelerrorConfig.cmake /man/man1/qelerr.1
        /bash-completion/completions/qelerr)
file(GLOB_RECURSE installed_library ${root}/*/libqelerror.so.1.0.0)
if(NOT installed_library)
  message(FATAL_ERROR "dpkg listed the library but did not install it under ${root}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${tgz} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
require("${listing}" include/qelerror.h libqelerror.so.1 bin/qelerr qelerror.pc)
message(STATUS "${deb} installs into a scratch root; ${tgz} as expected")
