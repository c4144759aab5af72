# Lays out a host in a folder whose name is outside code page 1252, with its DLLs and
# a catalogue beside it, and runs it through EMULATOR under an English locale (Wine
# takes the ANSI code page from it).
#   HOST: the host program (its DLLs lie beside it); WORK: the folder to lay out in.
cmake_minimum_required(VERSION 3.19)
set(folder "${WORK}/应用程序")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${folder}/qelerror")
get_filename_component(host_dir "${HOST}" DIRECTORY)
get_filename_component(host_name "${HOST}" NAME)
file(GLOB libraries "${host_dir}/*.dll")
file(COPY "${HOST}" ${libraries} DESTINATION "${folder}")

function(description_file name code text)
  file(WRITE "${folder}/qelerror/${name}"
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<QelError Description=\"Test\">\n  <Item Code=\"${code}\" Description=\"${text}\"/>\n</QelError>\n")
endfunction()
description_file("net.en-us.xml" 7 "Seven")
description_file("café.en-us.xml" 8 "Eight")
description_file("网络.en-us.xml" 9 "Nine")
description_file("bad.xml" 10 "Ten")

execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8 ${EMULATOR} "${folder}/${host_name}"
  WORKING_DIRECTORY "${folder}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
message("${output}")
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "${host_name} in ${folder} ended with '${result}'")
endif()
