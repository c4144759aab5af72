# The built-in module's Chinese texts are GBK whatever the host's ANSI code page: the
# same bytes under code page 1252 (en_US) as under 936 (zh_CN), and Chinese, not "?".
# Wine takes the ANSI code page from the locale of a process started from the Unix side.
#   HOST: the host program (its DLL beside it).
cmake_minimum_required(VERSION 3.19)
foreach(case "en_US.UTF-8|1252" "zh_CN.UTF-8|936")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 locale)
  list(GET fields 1 page)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=${locale} LANG=${locale} --unset=QELERROR_CATALOGUE_DIR
                          ${EMULATOR} ${HOST}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
  string(REPLACE "\r" "" output "${output}")
  if(NOT result STREQUAL "0" OR NOT output MATCHES "^acp ${page}\n")
    message(FATAL_ERROR "under ${locale} (expected code page ${page}) the host ended with '${result}':\n${output}\n${errors}")
  endif()
  string(REGEX REPLACE "^acp [0-9]+\n" "" texts "${output}")
  # GBK's Chinese characters are pairs of bytes from 0x81 up; no "?" (0x3f) in place of one.
  string(REGEX MATCHALL "[0-9]+ [0-9a-f]*" lines "${texts}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9]+ " "" hex "${line}")
    string(REGEX MATCHALL ".." bytes "${hex}")
    if(NOT hex MATCHES "^(..)*([89a-f].)" OR "3f" IN_LIST bytes)
      message(FATAL_ERROR "under ${locale}, not a Chinese text in GBK: ${line}")
    endif()
  endforeach()
  set(texts_${page} "${texts}")
endforeach()
if(NOT texts_1252 STREQUAL texts_936)
  message(FATAL_ERROR "the texts differ between the code pages:\n1252:\n${texts_1252}\n936:\n${texts_936}")
endif()
message(STATUS "the same GBK texts under code pages 1252 and 936:\n${texts_936}")
