# The Windows SDK zip, included by check_packages.cmake: one top folder, the files a
# user needs, stripped binaries with their debugging information apart, import
# libraries without the build machine's folders, documents that name only what the zip
# holds, and both example projects built from the unpacked zip through find_package
# and run (when clang-cl, lld-link and Wine are at hand).
set(top qelerror-${VERSION}-win32)
set(zip ${WORK}/${top}.zip)
if(NOT EXISTS ${zip})
  file(GLOB made ${WORK}/*.zip)
  message(FATAL_ERROR "cpack made no ${top}.zip; it made: ${made}")
endif()
run(${CMAKE_COMMAND} -E tar tf ${zip})
string(REPLACE "\n" ";" entries "${last_output}")
list(FILTER entries EXCLUDE REGEX "^$")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^${top}/")
    message(FATAL_ERROR "the zip holds ${entry} outside its folder ${top}/")
  endif()
endforeach()
require("${last_output}" ${top}/bin/qelerror.dll ${top}/bin/qelerr.exe ${top}/lib/qelerror.lib
        ${top}/lib/libqelerror.dll.a ${top}/lib/qelerror.def ${top}/include/qelerror.h ${top}/include/qelerror.hpp
        ${top}/lib/cmake/qelerror/qelerrorConfig.cmake ${top}/lib/cmake/qelerror/qelerrorImportLibrary.cmake
        ${top}/debug/qelerror.dll.debug ${top}/debug/qelerr.exe.debug ${top}/README-windows.txt
        ${top}/examples/host.c ${top}/examples/msvc/CMakeLists.txt ${top}/examples/mingw/CMakeLists.txt
        ${top}/examples/catalogue/net.en-us.xml ${top}/docs/programming-guide.md ${top}/docs/description-files.md
        ${top}/copyright.txt)

set(unpacked ${WORK}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
run(${CMAKE_COMMAND} -E chdir ${unpacked} ${CMAKE_COMMAND} -E tar xf ${zip})
set(sdk ${unpacked}/${top})

# The licence notices of what the DLL and the tool link statically, after the project's
# own: TinyXML's zlib licence, the mingw-w64 runtime's and winpthreads', and GCC's
# runtime library exception.
file(READ ${sdk}/copyright.txt notices)
foreach(notice "Upstream-Name: qelerror" "Upstream-Name: TinyXml" "1. The origin of this software must not be misrepresented"
               "mingw-w64-libraries/winpthreads/" "GCC RUNTIME LIBRARY EXCEPTION")
  string(FIND "${notices}" "${notice}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "copyright.txt lacks \"${notice}\"")
  endif()
endforeach()

# Stripped: no symbol table, no DWARF; a debug link to the debug/ file, which holds them.
foreach(binary bin/qelerror.dll bin/qelerr.exe)
  get_filename_component(name ${binary} NAME)
  run(${OBJDUMP} -h ${sdk}/${binary})
  if(last_output MATCHES "\\.debug_")
    message(FATAL_ERROR "${binary} keeps its debugging sections:\n${last_output}")
  endif()
  if(NOT last_output MATCHES "\\.gnu_debuglink")
    message(FATAL_ERROR "${binary} has no debug link")
  endif()
  run(${OBJDUMP} -t ${sdk}/${binary})
  if(last_output MATCHES "\\[ *[0-9]+\\]")
    message(FATAL_ERROR "${binary} keeps its symbol table")
  endif()
  run(${OBJDUMP} -h ${sdk}/debug/${name}.debug)
  if(NOT last_output MATCHES "\\.debug_info")
    message(FATAL_ERROR "debug/${name}.debug holds no debugging information")
  endif()
  file(SIZE ${sdk}/${binary} stripped)
  file(SIZE ${sdk}/debug/${name}.debug debug)
  message(STATUS "${binary}: ${stripped} bytes, debug/${name}.debug ${debug} bytes")
endforeach()

# The import libraries' members are named without any folder of the build.
foreach(library lib/libqelerror.dll.a lib/qelerror.lib)
  run(${CMAKE_COMMAND} -E tar tf ${sdk}/${library})
  string(REPLACE "\n" ";" members "${last_output}")
  # "/" and "//" are the archive's symbol and long-name tables.
  list(FILTER members EXCLUDE REGEX "^/*$")
  # dlltool spells a folder in a member's name with underscores.
  string(REGEX REPLACE "[^A-Za-z0-9]" "_" build_folder "${BUILD_DIR}")
  string(REGEX REPLACE "^_+" "" build_folder "${build_folder}")
  foreach(member IN LISTS members)
    if(member MATCHES "[/\\\\]" OR member MATCHES "${build_folder}")
      message(FATAL_ERROR "${library} names a member after the build's folders: ${member}")
    endif()
  endforeach()
endforeach()

# Every document of the zip names only what the zip holds: no folder of the source tree,
# and every SDK path it gives exists.
file(GLOB_RECURSE documents ${sdk}/*.md ${sdk}/*.txt)
foreach(document IN LISTS documents)
  file(READ ${document} text)
  # Windows' separator made "/": a "\\" before a list's ";" would join two paths.
  string(REPLACE "\\" "/" text "${text}")
  file(RELATIVE_PATH shown ${sdk} ${document})
  string(REGEX MATCHALL "(^|[ `\"'(<])(scripts|tests|tools|src|bench|fuzz|cmake)/[^ `\"')>,;:\n]*" outside "${text}")
  if(outside)
    message(FATAL_ERROR "${shown} refers to the source tree: ${outside}")
  endif()
  string(REGEX MATCHALL "(^|[ `\"'(<])(examples|docs|include|lib|bin|debug)/[^ `\"')>,;:\n]*" paths "${text}")
  foreach(path IN LISTS paths)
    string(REGEX REPLACE "^[ `\"'(<]" "" path "${path}")
    string(REGEX REPLACE "[./]+$" "" path "${path}")
    if(NOT EXISTS ${sdk}/${path})
      message(FATAL_ERROR "${shown} names ${path}, which the zip does not hold")
    endif()
  endforeach()
endforeach()

# The example projects, built from the unpacked zip as a user of each tool chain would.
if(NOT EMULATOR)
  message(STATUS "SKIPPED: the example projects run under Wine, which is not installed")
  return()
endif()
function(run_host build)
  execute_process(COMMAND ${EMULATOR} ${build}/host.exe WORKING_DIRECTORY ${build}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  file(READ ${build}/records.log records)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "all steps passed")
    message(FATAL_ERROR "${build}/host.exe ended with ${rc}:\n${out}\n${err}")
  endif()
  # Without qlog.dll, QELERROR_LOG=all sends every record to the log file.
  if(NOT records MATCHES "\\[3\\] qelerror: <[^>]*QelErr_Init> The qelerror module initialization\\."
     OR NOT records MATCHES "\\[3\\] qelerror: [^\n]*Disk")
    message(FATAL_ERROR "${build}/host.exe wrote these records:\n${records}")
  endif()
  message(STATUS "${build}/host.exe: all steps passed")
endfunction()
set(ENV{QELERROR_LOG} all)
set(ENV{QELERROR_LOG_FILE} records.log)

if(CLANG_CL AND LLD_LINK AND LLVM_DLLTOOL)
  # kernel32 imports for a program without any Microsoft library.
  run(${LLVM_DLLTOOL} -m i386 -k -d ${SDK_TESTS}/kernel32.def -l ${WORK}/kernel32.lib)
  get_filename_component(tools ${LLD_LINK} DIRECTORY)
  find_program(llvm_lib NAMES llvm-lib llvm-lib-14 HINTS ${tools} REQUIRED)
  set(build ${WORK}/msvc-host)
  run(${CMAKE_COMMAND} -S ${sdk}/examples/msvc -B ${build} -G "Unix Makefiles"
      -DCMAKE_TOOLCHAIN_FILE=${SDK_TESTS}/clang-cl-toolchain.cmake -DCLANG_CL=${CLANG_CL} -DLLD_LINK=${LLD_LINK}
      -DLLVM_LIB=${llvm_lib} -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${sdk}
      -DCMAKE_C_STANDARD_LIBRARIES=${WORK}/kernel32.lib -DQELERROR_EXAMPLE_NO_CRT=ON)
  run(${CMAKE_COMMAND} --build ${build} --verbose)
  if(NOT last_output MATCHES "qelerror\\.lib" OR last_output MATCHES "libqelerror\\.dll\\.a")
    message(FATAL_ERROR "the clang-cl project did not link qelerror.lib:\n${last_output}")
  endif()
  run_host(${build})
else()
  message(STATUS "SKIPPED: the clang-cl project needs clang-cl, lld-link and llvm-dlltool")
endif()

set(build ${WORK}/mingw-host)
# The cross tool chain file looks for packages under mingw's root only: the package's
# folder is named directly.
run(${CMAKE_COMMAND} -S ${sdk}/examples/mingw -B ${build} -G "Unix Makefiles"
    -DCMAKE_TOOLCHAIN_FILE=${MINGW_TOOLCHAIN} -DCMAKE_BUILD_TYPE=Release -Dqelerror_DIR=${sdk}/lib/cmake/qelerror)
run(${CMAKE_COMMAND} --build ${build} --verbose)
# Its link line names the libraries in a response file.
file(GLOB response_files ${build}/CMakeFiles/host.dir/*.rsp)
foreach(response_file IN LISTS response_files)
  file(READ ${response_file} text)
  string(APPEND last_output "${text}")
endforeach()
if(NOT last_output MATCHES "libqelerror\\.dll\\.a" OR last_output MATCHES "qelerror\\.lib")
  message(FATAL_ERROR "the mingw project did not link libqelerror.dll.a:\n${last_output}")
endif()
run_host(${build})

# A header of codes made by the SDK's qelerror_add_error_header while cross-compiling:
# by the build machine's own qelerr (here a stand-in that runs the SDK's through Wine),
# or by the SDK's through the cross build's emulator.
get_filename_component(tests ${SDK_TESTS} DIRECTORY)
set(stand_in ${WORK}/build-machine/qelerr)
file(WRITE ${stand_in} "#!/bin/sh\nexec ${EMULATOR} ${sdk}/bin/qelerr.exe \"$@\"\n")
file(CHMOD ${stand_in} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
foreach(way "-DQELERROR_BUILD_MACHINE_QELERR=${stand_in}" "-DCMAKE_CROSSCOMPILING_EMULATOR=${EMULATOR}")
  set(build ${WORK}/header-host)
  file(REMOVE_RECURSE ${build})
  run(${CMAKE_COMMAND} -S ${tests}/install/header-host -B ${build} -G "Unix Makefiles"
      -DCMAKE_TOOLCHAIN_FILE=${MINGW_TOOLCHAIN} -Dqelerror_DIR=${sdk}/lib/cmake/qelerror
      -DCATALOGUE=${tests}/tool/po ${way})
  run(${CMAKE_COMMAND} --build ${build})
  execute_process(COMMAND ${EMULATOR} ${build}/header_host.exe RESULT_VARIABLE rc TIMEOUT 120)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the header host made with ${way} ended with ${rc}")
  endif()
endforeach()
message(STATUS "SDK zip ${zip} as expected; both example projects built from it and ran")
