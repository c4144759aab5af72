# The file QELERROR_LOG_FILE names is kept only when a record can never block the host
# or end it: a FIFO without a reader is not waited for, one with a reader is refused
# (a reader that goes away would raise SIGPIPE), a character device is kept.
# -DHOST= -DWORK=
cmake_minimum_required(VERSION 3.19)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/good)
file(WRITE ${WORK}/good/good.en-us.xml "<QelError><Item Code=\"1\" Description=\"good\"/></QelError>\n")
execute_process(COMMAND mkfifo ${WORK}/fifo RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mkfifo failed: ${rc}")
endif()
set(settings QELERROR_LOG=all QELERROR_CATALOGUE_DIR=${WORK}/good)

# run(WRAPPER...): the host under `env` with `settings` and QELERROR_LOG_FILE=${file},
# behind the wrapper's words; must end with "done" well within the timeout.
function(run file)
  execute_process(COMMAND ${ARGN} env ${settings} QELERROR_LOG_FILE=${file} ${HOST}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "done")
    message(FATAL_ERROR "the host (log file ${file}) ended with '${rc}':\n${out}\n${err}")
  endif()
  set(err "${err}" PARENT_SCOPE)
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)

run(${WORK}/fifo)
expect("a FIFO without a reader" "cannot open the log file [^\n]*fifo \\(No such device or address\\); records go to standard error" "${err}")
expect("a FIFO without a reader, the records" "The qelerror module initialization\\." "${err}")

# The host holds the FIFO open for reading itself (descriptor 3), so that it has a reader.
run(${WORK}/fifo sh -c "exec 3<>\"$0\" && exec \"$@\"" ${WORK}/fifo)
expect("a FIFO with a reader" "cannot open the log file [^\n]*fifo \\(neither a regular file nor a character device\\)" "${err}")
expect("a FIFO with a reader, the records" "The qelerror module initialization\\." "${err}")

run(/dev/null)
if(NOT err STREQUAL "")
  message(FATAL_ERROR "/dev/null, a character device, is kept; yet on standard error:\n${err}")
endif()
message(STATUS "the log file kept only where records cannot block or end the host")
