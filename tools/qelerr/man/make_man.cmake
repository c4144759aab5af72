cmake_minimum_required(VERSION 3.22)
# Turns the manual page's text source into roff:
#   -DSOURCE=qelerr.1.txt -DOUTPUT=qelerr.1 -DVERSION=1.0.0 (put for @VERSION@)
#   .title NAME SECTION "SOURCE" "MANUAL"   the page's .TH line
#   # HEADING                             a section
#   : TERM                                a tagged paragraph; the lines after it are its text
#   .br                                   a line break
#   **bold**, *italic*                    fonts; a blank line starts a paragraph
file(STRINGS ${SOURCE} lines ENCODING UTF-8)
set(roff "")
function(inline text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "\\*\\*([^*]+)\\*\\*" "\\\\fB\\1\\\\fR" text "${text}")
  string(REGEX REPLACE "\\*([^*]+)\\*" "\\\\fI\\1\\\\fR" text "${text}")
  # A line must not begin with a control character.
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
foreach(line IN LISTS lines)
  if(line MATCHES "^\\.title (.*)$")
    string(REPLACE "@VERSION@" "${VERSION}" title "${CMAKE_MATCH_1}")
    string(APPEND roff ".TH ${title}\n")
  elseif(line MATCHES "^# (.*)$")
    string(APPEND roff ".SH ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^: (.*)$")
    inline("${CMAKE_MATCH_1}" term)
    string(APPEND roff ".TP\n${term}\n")
  elseif(line STREQUAL ".br")
    string(APPEND roff ".br\n")
  elseif(line STREQUAL "")
    string(APPEND roff ".PP\n")
  else()
    inline("${line}" text)
    string(APPEND roff "${text}\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${roff}")
