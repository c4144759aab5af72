# Runs qelerr as a user would and checks its exit status and output.
# -DTOOL=... [-DEMULATOR=...] -DSCENARIO=... -DSOURCE=<tests/tool> -DWORK=<scratch folder>
cmake_minimum_required(VERSION 3.19)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# run(RC <status> ARGS <arguments...> [EXPECT <regex>...] [REJECT <regex>...])
function(run)
  cmake_parse_arguments(RUN "" "RC" "ARGS;EXPECT;REJECT" ${ARGN})
  execute_process(COMMAND ${EMULATOR} ${TOOL} ${RUN_ARGS}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err WORKING_DIRECTORY ${WORK})
  string(REPLACE "\r" "" out "${out}")
  set(output "${out}" PARENT_SCOPE)
  # Patterns are looked for in both streams: diagnostics go to standard error.
  string(REPLACE "\r" "" err "${err}")
  set(out "${out}${err}")
  if(NOT rc STREQUAL RUN_RC)
    message(FATAL_ERROR "qelerr ${RUN_ARGS}: exit status ${rc}, expected ${RUN_RC}\n${out}\n${err}")
  endif()
  foreach(pattern IN LISTS RUN_EXPECT)
    if(NOT out MATCHES "${pattern}")
      message(FATAL_ERROR "qelerr ${RUN_ARGS}: no match for \"${pattern}\" in:\n${out}")
    endif()
  endforeach()
  foreach(pattern IN LISTS RUN_REJECT)
    if(out MATCHES "${pattern}")
      message(FATAL_ERROR "qelerr ${RUN_ARGS}: unexpected \"${pattern}\" in:\n${out}")
    endif()
  endforeach()
endfunction()

set(problems ${SOURCE}/problems)
set(coverage ${SOURCE}/coverage)

if(SCENARIO STREQUAL "check")
  run(RC 1 ARGS check ${problems} EXPECT
    "items.en-us.xml:3: error: an Item without Code is passed over"
    "items.en-us.xml:4: error: an Item without Description is passed over"
    "items.en-us.xml:6: error: code 0x10 \\(16\\) is given already on line 5; this item is ignored"
    "items.en-us.xml:7: error: Code \"0X1F\" has an upper-case 0X and is read in base 10: read as 0"
    "items.en-us.xml:8: error: Code \"12abc\" ends in \"abc\", which is ignored: read as 12"
    "items.en-us.xml:9: error: a sign in Code \"-1\": read as 4294967295"
    "items.en-us.xml:10: error: Code \"4294967296\" is out of range: read as 4294967295"
    "items.en-us.xml:10: error: code 0xFFFFFFFF \\(4294967295\\) is given already on line 9"
    "items.en-us.xml:11: warning: the Description of code 0x14 \\(20\\) is empty"
    "files under module \"items\", language \"en-us\": 5 items"
    "broken.en-us.xml:1: error: not well-formed XML \\(row 1, column [0-9]+\\)"
    "root.en-us.xml:1: error: the root element is \"Errors\", not \"QelError\""
    "empty.en-us.xml:1: error: the root holds no \"Item\" element"
    "system.zh-cn.xml: error: the library never reads this file"
    "module and language \"system.zh-cn\" come from system.win[7]?.zh-cn.xml already, which wins because the library read it first"
    "nolang..xml: warning: the language code is empty"
    "noname.xml: error: the file name is not of the form <module>.<language>.xml"
    "problems, 2 warnings")
  run(RC 0 ARGS check ${coverage}/disk.en-us.xml EXPECT "1 file read, no problems, 0 warnings")
elseif(SCENARIO STREQUAL "lookup")
  run(RC 0 ARGS lookup --dir ${coverage} disk 4
    EXPECT "disk 0x4 \\(4\\), answered in zh-cn \\(the default language en-us lacks it\\)" "message:    中")
  run(RC 0 ARGS lookup --dir ${coverage} --lang zh-cn disk 0x1
    EXPECT "answered in zh-cn\n" "message:    满" "suggestion: 清理")
  run(RC 0 ARGS lookup --dir ${coverage} disk 2 EXPECT "answered in en-us\n" "suggestion: close it")
  run(RC 1 ARGS lookup --dir ${coverage} --lang zh-cn disk 2 EXPECT "not found")
  run(RC 0 ARGS lookup --dir ${coverage} --lang en-us disk 3 EXPECT "message:    gone & lost" "suggestion: \\(none\\)")
  run(RC 2 ARGS lookup disk twelve)
  run(RC 2 ARGS lookup --bogus x 1)
elseif(SCENARIO STREQUAL "list")
  run(RC 0 ARGS list --dir ${coverage} EXPECT "en-us +2 modules +\\(default\\)" "zh-cn +2 modules")
  run(RC 0 ARGS list --dir ${coverage} --lang zh-cn EXPECT "disk +磁盘" "system +系统错误码")
  run(RC 1 ARGS list --dir ${coverage} --lang xx-yy EXPECT "no such language")
elseif(SCENARIO STREQUAL "dump")
  run(RC 0 ARGS dump --dir ${coverage} --json)
  string(JSON message GET "${output}" languages zh-cn disk codes 1 message)
  string(JSON suggestion TYPE "${output}" languages en-us disk codes 1 suggestion)
  string(JSON description GET "${output}" languages zh-cn disk description)
  if(NOT message STREQUAL "满" OR NOT suggestion STREQUAL "NULL" OR NOT description STREQUAL "磁盘")
    message(FATAL_ERROR "dump --json: ${message} ${suggestion} ${description}\n${output}")
  endif()
  run(RC 0 ARGS dump --dir ${coverage} EXPECT "disk: Disk" "0x3 \\(3\\) gone & lost")
elseif(SCENARIO STREQUAL "coverage")
  run(RC 1 ARGS check --coverage ${coverage}
    EXPECT "disk \\(4 codes\\)" "en-us +lacks 1: 0x4 \\(4\\)" "zh-cn +lacks 2: 0x2 \\(2\\), 0x3 \\(3\\)")
elseif(SCENARIO STREQUAL "po")
  run(RC 0 ARGS po export --dir ${coverage} --lang zh-cn --output ${WORK}/zh.po)
  execute_process(COMMAND msgfmt --check -o ${WORK}/zh.mo ${WORK}/zh.po RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "msgfmt --check failed: ${err}")
  endif()
  file(MAKE_DIRECTORY ${WORK}/imported)
  run(RC 0 ARGS po import --out-dir ${WORK}/imported ${WORK}/zh.po EXPECT "disk.zh-cn.xml")
  # Names that would lead out of --out-dir are refused, and nothing is written.
  file(MAKE_DIRECTORY ${WORK}/contained)
  foreach(name "../escaped" "sub/dir" "sub\\\\dir" "..")  # "sub\\dir": a backslash in the PO text
    file(WRITE ${WORK}/evil.po "msgid \"\"\nmsgstr \"X-Qelerror-Language: zh-cn\\n\"\n\n"
                                "msgctxt \"${name}|1|message\"\nmsgid \"a\"\nmsgstr \"b\"\n")
    run(RC 1 ARGS po import --out-dir ${WORK}/contained ${WORK}/evil.po EXPECT "cannot be part of a file name")
  endforeach()
  file(WRITE ${WORK}/evil.po "msgid \"\"\nmsgstr \"X-Qelerror-Language: ../zh\\n\"\n\n"
                              "msgctxt \"disk|1|message\"\nmsgid \"a\"\nmsgstr \"b\"\n")
  run(RC 1 ARGS po import --out-dir ${WORK}/contained ${WORK}/evil.po EXPECT "the language \"../zh\" cannot")
  file(GLOB_RECURSE written ${WORK}/contained/*)
  file(GLOB escaped ${WORK}/*.xml)
  list(APPEND written ${escaped})
  if(written)
    message(FATAL_ERROR "a refused import wrote ${written}")
  endif()
  run(RC 0 ARGS dump --dir ${coverage} --lang zh-cn --json)
  set(original "${output}")
  run(RC 0 ARGS dump --dir ${WORK}/imported --lang zh-cn --json)
  if(NOT output STREQUAL original)
    message(FATAL_ERROR "the import of the export differs:\n${original}\n---\n${output}")
  endif()
elseif(SCENARIO STREQUAL "default_dir")
  # Without --dir the tool reads the folder the library would: "qelerror" beside it.
  get_filename_component(tool_dir ${TOOL} DIRECTORY)
  file(REMOVE_RECURSE ${tool_dir}/qelerror)
  file(COPY ${coverage}/ DESTINATION ${tool_dir}/qelerror)
  run(RC 0 ARGS lookup disk 4 EXPECT "answered in zh-cn")
  file(REMOVE_RECURSE ${tool_dir}/qelerror)
  run(RC 1 ARGS lookup disk 4 EXPECT "not found")
elseif(SCENARIO STREQUAL "unicode")
  # A Chinese file name and description; the output, redirected here, is UTF-8.
  file(MAKE_DIRECTORY ${WORK}/cat)
  file(WRITE ${WORK}/cat/中文.zh-cn.xml
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QelError Description=\"中文模块\">\n  <Item Code=\"1\" Description=\"磁盘已满\"/>\n</QelError>\n")
  # Relative to the working folder, in the target's own separators.
  if(EMULATOR)
    set(chinese_file "cat\\中文.zh-cn.xml")
  else()
    set(chinese_file "cat/中文.zh-cn.xml")
  endif()
  run(RC 0 ARGS check ${chinese_file} EXPECT "中文.zh-cn.xml\n" "files under module \"中文\", language \"zh-cn\": 1 item")
  run(RC 0 ARGS check ${WORK}/cat EXPECT "中文.zh-cn.xml\n")
  run(RC 0 ARGS lookup --dir ${WORK}/cat 中文 1 EXPECT "中文 0x1 \\(1\\), answered in zh-cn" "message:    磁盘已满")
  # On a terminal (a Windows console: WriteConsoleW), through a pseudo-terminal of script(1).
  find_program(SCRIPT script)
  if(SCRIPT)
    string(REPLACE ";" " " command "${EMULATOR} ${TOOL} lookup --dir ${WORK}/cat 中文 1")
    execute_process(COMMAND ${SCRIPT} -qec "${command}" /dev/null INPUT_FILE /dev/null
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
    string(ASCII 27 escape)
    string(REGEX REPLACE "${escape}\\[[?0-9;]*[A-Za-z]" "" shown "${out}")
    if(NOT rc STREQUAL "0" OR NOT shown MATCHES "磁盘已满")
      message(FATAL_ERROR "qelerr on a terminal: status ${rc}, output:\n${shown}\n${err}")
    endif()
  endif()
elseif(SCENARIO STREQUAL "usage")
  run(RC 0 ARGS --version EXPECT "^qelerr ${VERSION} \\(qelerror ${VERSION}\\)\n$")
  run(RC 0 ARGS -V EXPECT "^qelerr ${VERSION} ")
  run(RC 2 ARGS)
  run(RC 2 ARGS frobnicate)
  foreach(command check lookup list dump po)
    run(RC 0 ARGS ${command} --help EXPECT "usage: qelerr ${command}")
  endforeach()
  run(RC 2 ARGS check)
else()
  message(FATAL_ERROR "unknown scenario ${SCENARIO}")
endif()
message(STATUS "qelerr ${SCENARIO}: as expected")
