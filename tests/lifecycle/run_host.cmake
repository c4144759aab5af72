cmake_minimum_required(VERSION 3.22)
# Runs a host program RUNS times (through EMULATOR when cross-built); each run must
# exit with 0 within TIMEOUT seconds. Output is shown only for a failing run.
if(NOT RUNS)
  set(RUNS 1)
endif()
if(NOT TIMEOUT)
  set(TIMEOUT 30)
endif()
foreach(run RANGE 1 ${RUNS})
  execute_process(COMMAND ${EMULATOR} ${HOST} ${ARGS}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT ${TIMEOUT})
  if(NOT result STREQUAL "0")
    message(FATAL_ERROR "run ${run} of ${RUNS}: ${HOST} ended with '${result}'\n${output}")
  endif()
endforeach()
message(STATUS "${RUNS} runs of ${HOST}: all ended with 0")
