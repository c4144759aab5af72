# Run at install time (included by the install rules of qelerror_install_stripped):
# strips QELERROR_INSTALLED and links it to QELERROR_DEBUG_FILE. A file installed
# before and found up to date is stripped again, its old link replaced.
execute_process(
  COMMAND ${QELERROR_STRIP} ${QELERROR_STRIP_OPTIONS} --remove-section=.comment --remove-section=.note
          --remove-section=.gnu_debuglink ${QELERROR_INSTALLED}
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot strip ${QELERROR_INSTALLED}: ${err}")
endif()
execute_process(COMMAND ${QELERROR_OBJCOPY} --add-gnu-debuglink=${QELERROR_DEBUG_FILE} ${QELERROR_INSTALLED}
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot link ${QELERROR_INSTALLED} to ${QELERROR_DEBUG_FILE}: ${err}")
endif()
