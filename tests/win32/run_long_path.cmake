# Lays out a host in a folder whose path is longer than MAX_PATH (260), with its DLL
# and a catalogue folder "qelerror" beside it, and runs it through EMULATOR: the
# library finds its folder however long the executable's path. (Windows itself starts
# a program from such a folder only where long paths are enabled; Wine always does.)
#   HOST: the host program (its DLLs lie beside it); WORK: the folder to lay out in.
cmake_minimum_required(VERSION 3.19)
set(folder "${WORK}")
while(TRUE)
  string(LENGTH "Z:${folder}" length)
  if(length GREATER 300)
    break()
  endif()
  string(APPEND folder "/a-folder-name-of-forty-characters-long-")
endwhile()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${folder}/qelerror")
get_filename_component(host_dir "${HOST}" DIRECTORY)
get_filename_component(host_name "${HOST}" NAME)
file(GLOB libraries "${host_dir}/*.dll")
file(COPY "${HOST}" ${libraries} DESTINATION "${folder}")
file(WRITE "${folder}/qelerror/one.en-us.xml" "<QelError><Item Code=\"1\" Description=\"One\"/></QelError>\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=QELERROR_CATALOGUE_DIR ${EMULATOR} "${folder}/${host_name}" own
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
message("${output}")
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "${host_name} in a folder of ${length} characters ended with '${result}'")
endif()
