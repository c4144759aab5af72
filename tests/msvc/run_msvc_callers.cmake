cmake_minimum_required(VERSION 3.22)
# Installs the Windows build into a scratch prefix, builds a C and a C++ caller for
# Microsoft's ABI against the installed header and qelerror.lib (clang, lld-link, no C
# run time), and runs them beside the installed DLL and the tests' qlog.dll.
# -DBUILD_DIR= -DSOURCE_DIR= -DWORK= -DEMULATOR= -DCLANG= -DLLD_LINK= -DDLLTOOL= -DQLOG=
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install into ${prefix} failed")
endif()
foreach(file ${prefix}/include/qelerror.h ${prefix}/lib/qelerror.lib ${prefix}/lib/qelerror.def ${prefix}/bin/qelerror.dll)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()

function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err WORKING_DIRECTORY ${WORK})
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nfailed (${rc}):\n${out}\n${err}")
  endif()
endfunction()

step(${DLLTOOL} -m i386 -k -d ${SOURCE_DIR}/kernel32.def -l ${WORK}/kernel32.lib)
file(COPY ${QLOG} DESTINATION ${prefix}/bin)
foreach(caller caller_c.c caller_cpp.cpp)
  get_filename_component(name ${caller} NAME_WE)
  if(caller MATCHES "\\.c$")
    set(language -x c -std=c11)
  else()
    set(language -x c++ -std=c++17 -fno-exceptions -fno-rtti)
  endif()
  step(${CLANG} --target=i686-pc-windows-msvc -ffreestanding -O1 -Wall -Werror ${language}
       -I${prefix}/include -c ${SOURCE_DIR}/${caller} -o ${WORK}/${name}.obj)
  step(${LLD_LINK} /nologo /nodefaultlib /entry:start /subsystem:console /out:${prefix}/bin/${name}.exe
       ${WORK}/${name}.obj ${WORK}/kernel32.lib ${prefix}/lib/qelerror.lib)
  execute_process(COMMAND ${EMULATOR} ${prefix}/bin/${name}.exe RESULT_VARIABLE rc OUTPUT_VARIABLE out
    ERROR_VARIABLE err WORKING_DIRECTORY ${prefix}/bin TIMEOUT 60)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "[0-9]+ passed, 0 failed")
    message(FATAL_ERROR "${name}.exe ended with ${rc}:\n${out}\n${err}")
  endif()
  string(STRIP "${out}" out)
  message(STATUS "${name}.exe: ${out}")
endforeach()
