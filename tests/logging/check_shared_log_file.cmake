cmake_minimum_required(VERSION 3.22)
# The built-in writer's log file shared by the programs of one environment: two hosts
# writing at once lose no line and mix none, a log folder outside the ANSI code page
# opens (Windows: by its wide name), and the log can be renamed aside while a host
# runs, the host's records going on into the renamed file.
# -DHOST= -DEMULATOR= -DWORK=
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK} "${WORK}/日志")
if(EMULATOR)
  set(drive "Z:")
endif()
set(env ${CMAKE_COMMAND} -E env LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8 QELERROR_LOG=all)
set(line_pattern "^[0-9]+-[0-9]+-[0-9]+ [0-9]+:[0-9]+:[0-9]+ \\[3\\] qelerror: <[^>]*qelerror\\.cpp\\([0-9]+\\) - QelErr_Uninit> The qelerror module release\\.$")

# lines(FILE COUNT): FILE holds exactly COUNT lines, every one a whole record.
function(lines file count)
  file(STRINGS "${file}" all)
  list(LENGTH all total)
  set(whole 0)
  foreach(line IN LISTS all)
    string(REPLACE "\r" "" line "${line}")
    if(line MATCHES "${line_pattern}")
      math(EXPR whole "${whole} + 1")
    endif()
  endforeach()
  if(NOT total EQUAL count OR NOT whole EQUAL count)
    message(FATAL_ERROR "${file}: ${total} lines, ${whole} of them whole records; expected ${count}")
  endif()
endfunction()

# Two writers at once (a pipeline runs its commands at the same time).
set(log ${WORK}/shared.txt)
execute_process(
  COMMAND ${env} QELERROR_LOG_FILE=${drive}${log} ${EMULATOR} ${HOST} write 3000
  COMMAND ${env} QELERROR_LOG_FILE=${drive}${log} ${EMULATOR} ${HOST} write 3000
  RESULTS_VARIABLE results OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 200)
if(NOT results STREQUAL "0;0")
  message(FATAL_ERROR "the writers ended with ${results}:\n${out}\n${err}")
endif()
lines(${log} 6000)

# A folder the ANSI code page (1252 here) cannot name.
set(log "${WORK}/日志/log.txt")
execute_process(COMMAND ${env} "QELERROR_LOG_FILE=${drive}${log}" ${EMULATOR} ${HOST} write 3
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT result EQUAL 0 OR NOT "${err}" STREQUAL "")
  message(FATAL_ERROR "the host with its log in 日志 ended with ${result}:\n${out}\n${err}")
endif()
lines("${log}" 3)

# Renamed aside while the host runs.
set(log ${WORK}/rotated.txt)
execute_process(COMMAND ${env} QELERROR_LOG_FILE=${drive}${log} ${EMULATOR} ${HOST} rotate
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the rotating host ended with ${result}:\n${out}\n${err}")
endif()
lines(${log}.1 2)
if(EXISTS ${log})
  message(FATAL_ERROR "a record after the rename made ${log} anew")
endif()
message(STATUS "the log file shared, in a wide folder, renamed aside")
