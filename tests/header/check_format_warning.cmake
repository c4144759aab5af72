# The public header's format attributes at work: a recording call whose arguments do
# not match its format warns, in C and in C++; one whose arguments match does not.
# -DCC=... -DCXX=... -DINCLUDE=<include folder> -DSOURCE=<format_check.c> -DWORK=...
cmake_minimum_required(VERSION 3.19)
file(MAKE_DIRECTORY ${WORK})
configure_file(${SOURCE} ${WORK}/format_check.cpp COPYONLY)
foreach(compiler_and_file "${CC}|${SOURCE}|1" "${CXX}|${WORK}/format_check.cpp|2")
  string(REPLACE "|" ";" pair "${compiler_and_file}")
  list(GET pair 0 compiler)
  list(GET pair 1 file)
  list(GET pair 2 expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${compiler} -fsyntax-only -Wformat -DWRONG_ARGUMENTS -I${INCLUDE} ${file}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCHALL "warning: [^\n]*format[^\n]*" warnings "${err}")
  list(LENGTH warnings count)
  if(count LESS expected OR NOT err MATCHES "%d" OR (expected EQUAL 2 AND NOT err MATCHES "%s"))
    message(FATAL_ERROR "${compiler} ${file}: expected at least ${expected} format warnings (\"%d\" given a text, in C++ \"%s\" an int):\n${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${compiler} -fsyntax-only -Wformat -I${INCLUDE} ${file}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR err MATCHES "warning")
    message(FATAL_ERROR "${compiler} ${file}: a call that matches its format warns:\n${err}")
  endif()
endforeach()
message(STATUS "format attributes: mismatched arguments warn in C and C++")
