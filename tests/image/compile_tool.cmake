# Runs `qelerr compile` as an installer would: an image beside clean description files,
# which the tool's own lookups then answer from; nothing written for files with problems.
# -DTOOL=... [-DEMULATOR=...] -DCATALOGUE=<examples/catalogue> -DPROBLEMS=<tests/tool/problems> -DWORK=...
cmake_minimum_required(VERSION 3.19)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run expected_rc)
  execute_process(COMMAND ${EMULATOR} ${TOOL} ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err WORKING_DIRECTORY ${WORK})
  string(REPLACE "\r" "" out "${out}${err}")
  set(output "${out}" PARENT_SCOPE)
  if(NOT rc STREQUAL expected_rc)
    message(FATAL_ERROR "qelerr ${ARGN}: exit status ${rc}, expected ${expected_rc}\n${out}")
  endif()
endfunction()

function(expect pattern)
  if(NOT output MATCHES "${pattern}")
    message(FATAL_ERROR "no match for \"${pattern}\" in:\n${output}")
  endif()
endfunction()

file(COPY ${CATALOGUE}/ DESTINATION ${WORK}/catalogue)
# An old image under the name is replaced whole.
file(WRITE ${WORK}/catalogue/qelerror.image "an old image")
run(0 compile --dir ${WORK}/catalogue)
expect("qelerror.image: 4 files, 2 languages, [0-9]+ bytes")
file(READ ${WORK}/catalogue/qelerror.image head LIMIT 8 HEX)
if(NOT head STREQUAL "51454c455252494d")
  message(FATAL_ERROR "the image was not written: it begins \"${head}\"")
endif()
file(GLOB leftovers ${WORK}/catalogue/*.tmp*)
if(leftovers)
  message(FATAL_ERROR "temporary files left behind: ${leftovers}")
endif()
run(0 lookup --dir ${WORK}/catalogue net 0x1004)
expect("answered in zh-cn")
# Compiled again over its own read-only image, which is replaced by a rename.
file(READ ${WORK}/catalogue/qelerror.image first HEX)
run(0 compile --dir ${WORK}/catalogue)
file(READ ${WORK}/catalogue/qelerror.image second HEX)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "the same files compiled again gave another image")
endif()
if(NOT EMULATOR)
  # A compile cut short by a file size limit says so (exit status 1, not a signal) and
  # leaves the old image whole and nothing beside it.
  execute_process(COMMAND sh -c "ulimit -f 1 && exec \"$0\" compile --dir \"$1\"" ${TOOL} ${WORK}/catalogue
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(READ ${WORK}/catalogue/qelerror.image after HEX)
  file(GLOB leftovers ${WORK}/catalogue/*.tmp*)
  if(NOT rc STREQUAL "1" OR NOT out MATCHES "nothing written: cannot write the new file: File too large"
     OR NOT after STREQUAL first OR leftovers)
    message(FATAL_ERROR "compile under a file size limit: exit status ${rc}, left ${leftovers}:\n${out}")
  endif()
endif()

# One image for every default language: the compiling shell's locale changes no byte of it.
file(SHA256 ${WORK}/catalogue/qelerror.image made_here)
foreach(locale de_DE.UTF-8 zh_TW.UTF-8 C)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=${locale} LANG=${locale} ${EMULATOR} ${TOOL} compile
                          --dir ${WORK}/catalogue
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  file(SHA256 ${WORK}/catalogue/qelerror.image made_there)
  if(NOT rc EQUAL 0 OR NOT made_there STREQUAL made_here)
    message(FATAL_ERROR "compiled under LC_ALL=${locale} (exit status ${rc}), the image differs")
  endif()
endforeach()

# Problems: listed as check lists them, exit status 1, nothing written.
file(COPY ${PROBLEMS}/ DESTINATION ${WORK}/problems)
run(1 compile --dir ${WORK}/problems)
expect("items.en-us.xml:3:3: error: an Item without Code is passed over")
expect("nothing written")
if(EXISTS ${WORK}/problems/qelerror.image)
  message(FATAL_ERROR "an image was written for files with problems")
endif()

run(0 compile --help)
expect("usage: qelerr compile")
run(2 compile ${WORK}/catalogue)
run(2 compile --dir ${WORK}/no-such-folder)
