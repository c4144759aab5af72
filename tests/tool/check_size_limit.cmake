# qelerr check reads a description file as the library does: no further than its first
# NUL, and not at all past the library's 16 MiB limit, from a path or standard input.
# -DTOOL=... [-DEMULATOR=...] -DWORK=<scratch folder>
cmake_minimum_required(VERSION 3.19)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# check(<name> <expected status> <pattern> [INPUT <file>] [PATH <argument>])
function(check name rc pattern)
  cmake_parse_arguments(ARG "" "INPUT;PATH" "" ${ARGN})
  if(ARG_INPUT)
    execute_process(COMMAND ${EMULATOR} ${TOOL} check --name ${name} - INPUT_FILE ${ARG_INPUT}
      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err WORKING_DIRECTORY ${WORK})
  else()
    execute_process(COMMAND ${EMULATOR} ${TOOL} check ${ARG_PATH}
      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err WORKING_DIRECTORY ${WORK})
  endif()
  string(REPLACE "\r" "" out "${out}${err}")
  if(NOT status STREQUAL rc OR NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "qelerr check ${name} ${ARG_PATH} ${ARG_INPUT}: status ${status}, expected ${rc} and "
                        "\"${pattern}\" in:\n${out}")
  endif()
endfunction()

set(too_large "error: the file holds more than 16777216 bytes before its end or first NUL; the library does not read it")
string(REPEAT "-" 16777216 filler)
file(WRITE ${WORK}/big.en-us.xml "<QelError><Item Code=\"1\" Description=\"x\"/></QelError><!--${filler}-->")
check(big.en-us.xml 1 "big.en-us.xml: ${too_large} and the module stays empty \\[too-large\\]\n" PATH big.en-us.xml)
check(big.en-us.xml 1 "big.en-us.xml: ${too_large} and the module stays empty \\[too-large\\]\n" INPUT ${WORK}/big.en-us.xml)
# Behind a NUL nothing is read, however much follows: the file is judged by its text.
find_program(PRINTF printf)
if(PRINTF)
  string(REPEAT "-" 65536 dashes)
  execute_process(COMMAND ${PRINTF} "<QelError><Item Code='1' Description='x'/></QelError>\\0<${dashes}"
    OUTPUT_FILE ${WORK}/behind.en-us.xml)
  check(behind.en-us.xml 0 "1 file read, no problems, 0 warnings" PATH behind.en-us.xml)
else()
  message(STATUS "kNoPrintf: no printf(1) to write a NUL byte with; the NUL case is not run")
endif()
# Endless zeros, as standard input and through a link: the text before the first NUL is empty.
if(EXISTS /dev/zero)
  check(zero.en-us.xml 1 "zero.en-us.xml:[0-9:]* error: not well-formed XML" INPUT /dev/zero)
  if(NOT EMULATOR)
    file(CREATE_LINK /dev/zero ${WORK}/link.en-us.xml SYMBOLIC)
    check(link.en-us.xml 1 "link.en-us.xml:[0-9:]* error: not well-formed XML" PATH link.en-us.xml)
  else()
    message(STATUS "kLinkNeedsLinux: a link to /dev/zero is not a file Windows programs can open; not run here")
  endif()
endif()
