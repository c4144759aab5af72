# Runs qelerr as a user would and checks its exit status and output.
# -DTOOL=... [-DEMULATOR=...] -DSCENARIO=... -DSOURCE=<tests/tool> -DWORK=<scratch folder>
# [-DSANITIZED=<the build's sanitizers>]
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
# A folder's files are shown as folder, separator, name: the separator is the target's.
set(sep "[/\\\\]")
set(coverage ${SOURCE}/coverage)
# An absolute path as the target reads it (under Wine, on drive Z:).
if(EMULATOR)
  set(drive "Z:")
else()
  set(drive "")
endif()

if(SCENARIO STREQUAL "check")
  # PATH:LINE:COLUMN: severity: text, PATH as given; notes below each file.
  run(RC 1 ARGS check ${problems} EXPECT
    "(^|\n)${problems}${sep}items.en-us.xml:3:3: error: an Item without Code is passed over \\[item-without-code\\]\n"
    "\n${problems}${sep}items.en-us.xml:4:3: error: an Item without Description is passed over \\[item-without-description\\]\n"
    "\n${problems}${sep}items.en-us.xml:6:3: error: code 0x10 \\(16\\) is given already on line 5; this item is ignored \\[duplicate-code\\]\n"
    "\n${problems}${sep}items.en-us.xml:7:3: error: Code \"0X1F\" has an upper-case 0X and is read in base 10: read as 0"
    "\n${problems}${sep}items.en-us.xml:8:3: error: Code \"12abc\" ends in \"abc\", which is ignored: read as 12 \\[code-reads-otherwise\\]\n"
    "\n${problems}${sep}items.en-us.xml:9:3: error: a sign in Code \"-1\": read as 4294967295 \\[code-reads-otherwise\\]\n"
    "\n${problems}${sep}items.en-us.xml:10:3: error: Code \"4294967296\" is out of range: read as 4294967295 \\[code-reads-otherwise\\]\n"
    "\n${problems}${sep}items.en-us.xml:10:3: error: code 0xFFFFFFFF \\(4294967295\\) is given already on line 9"
    "\n${problems}${sep}items.en-us.xml:11:3: warning: the Description of code 0x14 \\(20\\) is empty \\[-Wempty-description\\]\n"
    "\n${problems}${sep}items.en-us.xml: note: files under module \"items\", language \"en-us\": 5 items\n"
    "(^|\n)${problems}${sep}broken.en-us.xml:1:41: error: not well-formed XML: Error reading Attributes\\. \\[not-well-formed\\]\n"
    "\n${problems}${sep}root.en-us.xml:1:1: error: the root element is \"Errors\", not \"QelError\" \\[no-root\\]\n"
    "\n${problems}${sep}empty.en-us.xml:1:1: error: the root holds no \"Item\" element"
    "\n${problems}${sep}system.zh-cn.xml: error: the library never reads this file"
    "module and language \"system.zh-cn\" come from ${problems}${sep}system.win[7]?.zh-cn.xml already, which wins because the library read it first"
    "\n${problems}${sep}nolang..xml: warning: the language code is empty"
    "\n${problems}${sep}noname.xml: error: the file name is not of the form <module>.<language>.xml \\[bad-file-name\\]\n"
    "\n6 files read, 14 problems, 3 warnings\n")
  run(RC 0 ARGS check ${coverage}/disk.en-us.xml EXPECT "1 file read, no problems, 0 warnings")
  # What authors need told, each with its exact diagnostic.
  set(authoring ${SOURCE}/authoring)
  run(RC 1 ARGS check ${authoring} EXPECT
    "\n${authoring}${sep}unclosed.en-gb.xml:3:1: error: element `Item` opened on line 2 is not closed \\[unclosed-element\\]\n"
    "\n${authoring}${sep}latin.en-us.xml: warning: the file is not valid UTF-8, the encoding of a file that declares none; the library hands out its bytes as they are \\[-Wencoding-invalid\\]\n"
    "\n${authoring}${sep}badgbk.zh-tw.xml: warning: the file is not valid in the encoding it declares \\(gb2312\\) \\[-Wencoding-invalid\\]\n"
    # Which of the two is met first is the listing's order.
    "\n${authoring}${sep}(utf8|gbk).zh-cn.xml: warning: this file is (UTF-8|GBK), ${authoring}${sep}(gbk|utf8).zh-cn.xml of language \"zh-cn\" is (GBK|UTF-8): the library hands out each file's bytes as they are, so one language answers in two encodings \\[-Wmixed-encodings\\]\n"
    "\n${authoring}${sep}entity.en-us.xml:2:41: warning: the entity reference \"&bogus;\" is not one XML defines; the library reads it as \"bogus;\" \\[-Wunknown-entity\\]\n"
    "(^|\n)${authoring}${sep}.en-us.xml: warning: the module name is empty \\[-Wempty-module\\]\n"
    "\n${authoring}${sep}upper.EN-US.xml: warning: the language code \"EN-US\" is not in lower case; lookups must spell it so \\[-Wlanguage-case\\]\n"
    "\n${authoring}${sep}unknown.xx-yy.xml: warning: the language code \"xx-yy\" is not in the library's language table \\[-Wlanguage-unknown\\]\n"
    "\n9 files read, 1 problem, 7 warnings\n")
  file(MAKE_DIRECTORY ${WORK}/empty)
  run(RC 0 ARGS check ${WORK}/empty EXPECT "^${WORK}/empty: warning: no description files \\(\\*\\.xml\\) in this folder \\[-Wno-description-files\\]\n")
  # Missing and unreadable paths: the system's text, not counted as read.
  run(RC 1 ARGS check ${WORK}/missing.en-us.xml ${WORK}/nofolder
    EXPECT "\n?${WORK}/missing.en-us.xml: error: No such file or directory \\[no-such-file\\]\n" "\n${WORK}/nofolder: error: No such file or directory \\[no-such-file\\]\n"
           "0 files read, 2 problems")
  # A file given by path is judged by its own name, whatever dots its folder has.
  file(MAKE_DIRECTORY ${WORK}/some.dir)
  file(WRITE ${WORK}/some.dir/nodots.xml "<QelError><Item Code=\"1\" Description=\"x\"/></QelError>\n")
  run(RC 1 ARGS check some.dir/nodots.xml
    EXPECT "^some.dir/nodots.xml: error: the file name is not of the form <module>.<language>.xml \\[bad-file-name\\]\n"
           "some.dir/nodots.xml: note: its folder has a dot in its path"
    REJECT "module \"some\"")
  run(RC 1 ARGS check some.dir
    EXPECT "some.dir[/\\\\]nodots.xml: error: the file name is not of the form <module>.<language>.xml \\[bad-file-name\\]\n"
           "note: the library reads it from a folder with a dot in its path and splits there: module \"some\", language \"dir[/\\\\]nodots\"")
  # --quiet, --werror, --json, standard input, unknown options.
  run(RC 1 ARGS check --quiet ${problems} EXPECT "items.en-us.xml:3:3: error:"
    REJECT "warning:" "note:" "files read")
  run(RC 0 ARGS check --quiet ${authoring}/entity.en-us.xml EXPECT "^$")
  # --werror labels what it promotes "error:", with the check that made it one.
  run(RC 1 ARGS check --quiet --werror ${authoring}/entity.en-us.xml
    EXPECT "^[^\n]*entity.en-us.xml:2:41: error: the entity reference [^\n]* \\[-Werror=unknown-entity\\]\n$")
  run(RC 1 ARGS check --json ${problems}/items.en-us.xml ${WORK}/missing.en-us.xml)
  string(JSON count LENGTH "${output}")
  string(JSON first_path GET "${output}" 0 path)
  string(JSON first_line GET "${output}" 0 line)
  string(JSON first_column GET "${output}" 0 column)
  string(JSON first_code GET "${output}" 0 code)
  string(JSON warning GET "${output}" 8 severity)
  string(JSON last_code GET "${output}" 9 code)
  string(JSON last_line TYPE "${output}" 9 line)
  if(NOT count EQUAL 10 OR NOT first_path STREQUAL "${problems}/items.en-us.xml" OR NOT first_line EQUAL 3
     OR NOT first_column EQUAL 3 OR NOT first_code STREQUAL "item-without-code" OR NOT warning STREQUAL "warning"
     OR NOT last_code STREQUAL "no-such-file" OR NOT last_line STREQUAL "NULL")
    message(FATAL_ERROR "check --json: ${count} ${first_path} ${first_line} ${first_code} ${last_code} ${last_line}\n${output}")
  endif()
  execute_process(COMMAND ${EMULATOR} ${TOOL} check --name disk.en-us.xml -
    INPUT_FILE ${problems}/items.en-us.xml RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  string(REPLACE "\r" "" out "${out}")
  if(NOT rc EQUAL 1 OR NOT out MATCHES "(^|\n)disk.en-us.xml:3:3: error: an Item without Code"
     OR NOT out MATCHES "module \"disk\", language \"en-us\": 5 items")
    message(FATAL_ERROR "check - (standard input): ${rc}\n${out}")
  endif()
  run(RC 2 ARGS check - EXPECT "needs --name")
  run(RC 2 ARGS check -q ${problems} EXPECT "unknown option -q")
  run(RC 2 ARGS check --frobnicate ${problems} EXPECT "unknown option --frobnicate")
  run(RC 1 ARGS check -- --frobnicate EXPECT "--frobnicate: error: No such file or directory")
  # The format itself: unknown names with a near one, Items the loader never reaches,
  # sub-folders, printf conversions across languages, case clashes, Names; each finding
  # names its check, in the order of the file's lines.
  set(format ${SOURCE}/format)
  run(RC 1 ARGS check ${format} EXPECT
    "\n${format}${sep}names.en-us.xml:3:18: warning: the Name \"2BAD\" of code 0x1 \\(1\\) is not a C identifier[^\n]* \\[-Wbad-name\\]\n${format}${sep}names.en-us.xml:5:18: warning: the Name \"TWIN\" is given to code 0x2 \\(2\\) already \\[-Wduplicate-name\\]\n${format}${sep}names.en-us.xml:6:3: warning: code 0x4 \\(4\\) has no Name while other codes of module \"names\" have one[^\n]* \\[-Wmissing-name\\]\n"
    "\n${format}${sep}shop.en-us.xml: warning: the module \"shop\" differs from \"Shop\" \\(${format}${sep}Shop.en-gb.xml\\) only in case: one folder on Windows cannot hold both files[^\n]* \\[-Wmodule-case-clash\\]\n"
    "\n${format}${sep}shop.en-us.xml:3:71: warning: unknown attribute \"Sugestion\" of `Item`, which the library ignores; did you mean \"Suggestion\"\\? \\[-Wunknown-attribute\\]\n${format}${sep}shop.en-us.xml:4:3: warning: unknown element `Group`, which the library ignores \\[-Wunknown-element\\]\n${format}${sep}shop.en-us.xml:5:5: warning: an Item inside `Group` is never read: the library reads only the root's own Item elements \\[-Wnested-item\\]\n"
    "\n${format}${sep}shop.en-us.xml:8:3: warning: the message of code 0x4 \\(4\\) has an invalid printf conversion \"%q\" \\[-Winvalid-conversion\\]\n${format}${sep}shop.en-us.xml:8:3: warning: the suggestion of code 0x4 \\(4\\) has an invalid printf conversion \"%\" at its end[^\n]*\n${format}${sep}shop.en-us.xml:9:3: warning: unknown element `Itme`, which the library ignores; did you mean \"Item\"\\? \\[-Wunknown-element\\]\n${format}${sep}shop.en-us.xml: note: files under module \"shop\", language \"en-us\": 3 items\n"
    "\n${format}${sep}shop.zh-cn.xml:3:3: error: the printf conversions of the zh-cn message of code 0x1 \\(1\\) \\(\"%d\"\\) differ from the en-us message's \\(\"%s\", ${format}${sep}shop.en-us.xml:3\\): a host fills both with the same arguments \\[printf-mismatch\\]\n"
    "\n${format}${sep}shop.zh-cn.xml:4:3: error: the printf conversions of the zh-cn suggestion of code 0x3 \\(3\\) \\(\"%d\", \"%s\"\\) differ from the en-us suggestion's \\(\"%d\", ${format}${sep}shop.en-us.xml:7\\)"
    "\n${format}${sep}shop.zh-cn.xml:4:18: warning: the Name \"PRICE_X\" of code 0x3 \\(3\\) differs from \"PRICE\" \\(${format}${sep}shop.en-us.xml:7\\); a code has one Name in every language \\[-Wname-mismatch\\]\n"
    "\n${format}${sep}old: note: a sub-folder: the library reads no description file in it\n"
    "\n4 files read, 2 problems, 11 warnings\n$"
    REJECT "NESTED|typo|商店.*error")
  # -Wno-NAME turns one check off, -Werror=NAME makes one an error; --brief keeps
  # warnings but no notes and no summary; --quiet keeps problems only.
  run(RC 0 ARGS check -Wno-module-case-clash --brief ${format}/Shop.en-gb.xml ${format}/shop.en-us.xml
    EXPECT "^[^\n]*shop.en-us.xml:3:71: warning: unknown attribute \"Sugestion\"" REJECT "note:" "files read" "case-clash")
  run(RC 1 ARGS check -Werror=unknown-attribute -Wno-nested-item ${format}/shop.en-us.xml
    EXPECT "shop.en-us.xml:3:71: error: unknown attribute \"Sugestion\"[^\n]* \\[-Werror=unknown-attribute\\]\n"
           "shop.en-us.xml:4:3: warning: unknown element `Group`" "1 file read, 1 problem, 4 warnings\n"
    REJECT "nested-item")
  run(RC 0 ARGS check --quiet ${format}/shop.en-us.xml EXPECT "^$")
  # What the home platform's printf (Microsoft's) reads otherwise than meant: positions
  # without the item's Printf="positional" (in any language of the code), a mix of
  # kinds, an argument left out, %n; a percent sign read as a conversion warns. Where
  # every language takes positions, the types are compared by position.
  set(printf ${SOURCE}/printf)
  run(RC 1 ARGS check ${printf} EXPECT
    "(^|\n)${printf}${sep}db.en-us.xml:5:3: warning: the message of code 0x3 \\(3\\) has \"% s\", which printf reads as a conversion: did you mean \"%%\" \\(a percent sign\\)\\? \\[-Wpercent-sign\\]\n"
    "\n${printf}${sep}db.en-us.xml:5:3: warning: the suggestion of code 0x3 \\(3\\) has \"%d\", which printf reads as a conversion: did you mean \"%%\""
    "\n${printf}${sep}db.en-us.xml:6:3: error: the message of code 0x4 \\(4\\) has \"%n\", which writes through its argument: Microsoft's printf family refuses it[^\n]* \\[percent-n\\]\n"
    "\n${printf}${sep}db.en-us.xml:7:18: warning: the Printf attribute takes \"positional\"[^\n]*, not \"yes\" \\[-Wbad-printf\\]\n"
    "\n${printf}${sep}db.en-us.xml:9:3: error: the message of code 0x7 \\(7\\) takes its arguments by position \\(\"%1\\$s\", \"%3\\$d\"\\) but none takes argument 2[^\n]* \\[positional-conversion\\]\n"
    "\n${printf}${sep}db.zh-cn.xml:3:3: error: the message of code 0x1 \\(1\\) takes its arguments by position \\(\"%2\\$d\", \"%1\\$s\"\\), which Microsoft's printf family does not read \\(only _printf_p and its kin do\\)[^\n]* Printf=\"positional\"[^\n]* \\[positional-conversion\\]\n"
    "\n${printf}${sep}db.zh-cn.xml:5:3: error: the suggestion of code 0x5 \\(5\\) mixes conversions that name their argument \\(\"%1\\$s\"\\) with others \\(\"%d\"\\), which no printf reads \\[positional-conversion\\]\n"
    "\n${printf}${sep}db.zh-cn.xml:6:3: error: the printf conversions of the zh-cn message of code 0x6 \\(6\\) \\(\"%2\\$s\", \"%1\\$d\"\\) differ from the en-us message's \\(\"%1\\$s\", \"%2\\$d\", ${printf}${sep}db.en-us.xml:8\\)"
    "\n2 files read, 7 problems, 3 warnings\n$"
    REJECT "db.zh-cn.xml:4:" "db.en-us.xml:(4|8):" "zh-cn message of code 0x1 ")
  run(RC 2 ARGS check -Wno-frobnicate ${format} EXPECT "^qelerr: -Wno-frobnicate: no warning is named \"frobnicate\"")
  run(RC 1 ARGS check --json -Werror=bad-name ${format}/names.en-us.xml)
  string(JSON severity GET "${output}" 0 severity)
  string(JSON code GET "${output}" 0 code)
  string(JSON line GET "${output}" 2 line)
  if(NOT severity STREQUAL "error" OR NOT code STREQUAL "bad-name" OR NOT line EQUAL 6)
    message(FATAL_ERROR "check --json -Werror=bad-name: ${severity} ${code} ${line}\n${output}")
  endif()
  # Names as the library reads them: bytes past ASCII, and a backslash, which is no
  # separator on POSIX.
  if(EMULATOR)
    message(STATUS "SKIPPED_ON_WINDOWS: a file name with a backslash: Windows names cannot hold one")
  else()
    # cp, not file(WRITE), which takes the backslash for a separator.
    file(WRITE ${WORK}/item.txt "<QelError><Item Code=\"1\" Description=\"x\"/></QelError>\n")
    file(MAKE_DIRECTORY ${WORK}/names)
    foreach(name "a\\b.en-us.xml" "net.en\\us.xml" "é.en-us.xml")
      execute_process(COMMAND cp ${WORK}/item.txt "${name}" WORKING_DIRECTORY ${WORK}/names)
    endforeach()
    # A name that is not UTF-8 (Latin-1 "café"): judged by the bytes the library
    # splits, shown as readable text.
    execute_process(COMMAND sh -c "cp ../item.txt \"$(printf 'caf\\351.en-us.xml')\"" WORKING_DIRECTORY ${WORK}/names)
    run(RC 0 ARGS check ${WORK}/names
      EXPECT "\n?${WORK}/names/a\\\\b.en-us.xml: note: files under module \"a\\\\b\", language \"en-us\": 1 item\n"
             "\n${WORK}/names/net.en\\\\us.xml: warning: the language code \"en\\\\us\" is not in the library's language table"
             "\n${WORK}/names/é.en-us.xml: note: files under module \"é\""
             "\n${WORK}/names/caf\\\\xE9.en-us.xml: note: files under module \"caf\\\\xE9\", language \"en-us\": 1 item\n"
             "\n4 files read, no problems, 1 warning\n"
      REJECT "bad-file-name")
    run(RC 0 ARGS check "${WORK}/names/net.en\\us.xml" REJECT "bad-file-name")
  endif()
  # Symbolic links named *.xml that name nothing, a dangling one and a loop, are named
  # for what they are, in a folder and given by themselves.
  if(EMULATOR)
    message(STATUS "SKIPPED_ON_WINDOWS: symbolic links, which a Windows user may not make")
  else()
    file(MAKE_DIRECTORY ${WORK}/links)
    file(COPY ${coverage}/disk.en-us.xml DESTINATION ${WORK}/links)
    file(CREATE_LINK nowhere.xml ${WORK}/links/gone.en-us.xml SYMBOLIC)
    file(CREATE_LINK loop2.zh-cn.xml ${WORK}/links/loop1.zh-cn.xml SYMBOLIC)
    file(CREATE_LINK loop1.zh-cn.xml ${WORK}/links/loop2.zh-cn.xml SYMBOLIC)
    set(unread "the library cannot read it, and its module has no texts from it")
    run(RC 1 ARGS check ${WORK}/links EXPECT
      "(^|\n)${WORK}/links/gone.en-us.xml: error: a symbolic link to nothing \\([^\n]*\\): ${unread} \\[dangling-link\\]\n"
      "\n${WORK}/links/loop1.zh-cn.xml: error: a loop of symbolic links \\([^\n]*\\): ${unread} \\[link-loop\\]\n"
      "\n${WORK}/links/loop2.zh-cn.xml: error: a loop of symbolic links"
      # Counted as read once the library's listing hands them to its loader too.
      "\n[1-4] files? read, 3 problems, 0 warnings\n$")
    run(RC 1 ARGS check ${WORK}/links/gone.en-us.xml EXPECT "^${WORK}/links/gone.en-us.xml: error: a symbolic link to nothing")
    # A FIFO is named too, and never opened (which would wait for a writer).
    execute_process(COMMAND mkfifo ${WORK}/links/fifo.en-us.xml)
    foreach(path ${WORK}/links ${WORK}/links/fifo.en-us.xml)
      run(RC 1 ARGS check ${path}
        EXPECT "(^|\n)${WORK}/links/fifo.en-us.xml: error: a FIFO, not a regular file: the library does not read it, and its module has no texts from it \\[not-a-file\\]\n")
    endforeach()
    file(REMOVE ${WORK}/links/disk.en-us.xml)
    run(RC 1 ARGS check ${WORK}/links REJECT "no-description-files")
  endif()
  # Colours: never when output is not a terminal unless asked; NO_COLOR is honoured.
  run(RC 1 ARGS --color=always check ${problems}/noname.xml EXPECT "\\[31merror:")
  run(RC 1 ARGS check --color=never ${problems}/noname.xml REJECT "\\[3[13]m")
  run(RC 2 ARGS --color=sometimes check ${problems} EXPECT "--color takes auto, always or never")
  # On a terminal (a pseudo-terminal of script(1)) colours are on, unless NO_COLOR.
  find_program(SCRIPT script)
  if(SCRIPT AND NOT EMULATOR)
    foreach(no_color "" "1")
      execute_process(COMMAND ${SCRIPT} -qec "env NO_COLOR=${no_color} ${TOOL} check ${problems}/noname.xml" /dev/null
        INPUT_FILE /dev/null OUTPUT_VARIABLE out TIMEOUT 60)
      string(ASCII 27 escape)
      if(no_color STREQUAL "" AND NOT out MATCHES "${escape}\\[31merror:")
        message(FATAL_ERROR "no colours on a terminal:\n${out}")
      elseif(no_color STREQUAL "1" AND out MATCHES "${escape}\\[")
        message(FATAL_ERROR "colours on a terminal with NO_COLOR=1:\n${out}")
      endif()
    endforeach()
  endif()
elseif(SCENARIO STREQUAL "lookup")
  run(RC 0 ARGS lookup --dir ${coverage} disk 4
    EXPECT "disk 0x4 \\(4\\), answered in zh-cn \\(the default language en-us lacks it\\)" "message:    中")
  run(RC 0 ARGS lookup --dir ${coverage} --lang zh-cn disk 0x1
    EXPECT "answered in zh-cn\n" "message:    满" "suggestion: 清理")
  run(RC 0 ARGS lookup --dir ${coverage} disk 2 EXPECT "answered in en-us\n" "suggestion: close it")
  run(RC 1 ARGS lookup --dir ${coverage} --lang zh-cn disk 2 EXPECT "not found")
  run(RC 0 ARGS lookup --dir ${coverage} --lang en-us disk 3 EXPECT "message:    gone & lost" "suggestion: \\(none\\)")
  run(RC 2 ARGS lookup disk twelve EXPECT "^qelerr: \"twelve\" is not a code: give a decimal, 0x hexadecimal or negative number of 32 bits\n$")
  run(RC 2 ARGS lookup disk 99999999999 EXPECT "\"99999999999\" is not a code")
  run(RC 2 ARGS lookup --bogus x 1)
  run(RC 2 ARGS lookup --dir ${WORK}/nonexistent db 1 EXPECT "^${WORK}/nonexistent: error: No such file or directory\n$")
elseif(SCENARIO STREQUAL "list")
  run(RC 0 ARGS list --dir ${coverage} EXPECT "en-us +2 modules +\\(default\\)" "zh-cn +2 modules")
  run(RC 0 ARGS list --dir ${coverage} --lang zh-cn EXPECT "disk +磁盘" "system +系统错误码")
  run(RC 1 ARGS list --dir ${coverage} --lang xx-yy EXPECT "no such language")
  run(RC 2 ARGS list --dir ${WORK}/nonexistent EXPECT "nonexistent: error: No such file or directory")
elseif(SCENARIO STREQUAL "dump")
  run(RC 0 ARGS dump --dir ${coverage} --json)
  string(JSON message GET "${output}" languages zh-cn disk codes 1 message)
  string(JSON suggestion TYPE "${output}" languages en-us disk codes 1 suggestion)
  string(JSON description GET "${output}" languages zh-cn disk description)
  if(NOT message STREQUAL "满" OR NOT suggestion STREQUAL "NULL" OR NOT description STREQUAL "磁盘")
    message(FATAL_ERROR "dump --json: ${message} ${suggestion} ${description}\n${output}")
  endif()
  run(RC 0 ARGS dump --dir ${coverage} EXPECT "disk: Disk" "0x3 \\(3\\) gone & lost")
  run(RC 1 ARGS dump --dir ${coverage} --lang xx EXPECT "xx: no such language")
  run(RC 2 ARGS dump --dir ${WORK}/nonexistent EXPECT "nonexistent: error: No such file or directory")
elseif(SCENARIO STREQUAL "coverage")
  run(RC 1 ARGS check --coverage ${coverage}
    EXPECT "disk \\(4 codes\\)" "en-us +lacks 1: 0x4 \\(4\\)" "zh-cn +lacks 2: 0x2 \\(2\\), 0x3 \\(3\\)")
  run(RC 2 ARGS check --coverage ${WORK}/missing EXPECT "^${WORK}/missing: error: No such file or directory\n$")
  # Suggestions count too, and a file that did not load is said, not counted as lacking.
  set(load ${SOURCE}/coverage_load)
  run(RC 1 ARGS check --coverage ${load}
    EXPECT "\n  en-gb +lacks the suggestion of 1: 0x1 \\(1\\)\n  en-us +complete\n"
           "\n  zh-cn +disk.zh-cn.xml did not load \\(not well-formed XML: [^\n]*\\): its codes are not counted\n"
    REJECT "lacks 2")
  run(RC 1 ARGS check --coverage --json ${load})
  string(JSON codes GET "${output}" modules disk codes)
  string(JSON gb GET "${output}" modules disk languages en-gb lacks_suggestion 0)
  string(JSON zh GET "${output}" modules disk languages zh-cn status)
  string(JSON zh_lacks LENGTH "${output}" modules disk languages zh-cn lacks)
  string(JSON us GET "${output}" modules disk languages en-us status)
  if(NOT codes EQUAL 2 OR NOT gb EQUAL 1 OR NOT zh STREQUAL "not-loaded" OR NOT zh_lacks EQUAL 0 OR NOT us STREQUAL "complete")
    message(FATAL_ERROR "check --coverage --json: ${codes} ${gb} ${zh} ${zh_lacks} ${us}\n${output}")
  endif()
elseif(SCENARIO STREQUAL "po")
  run(RC 0 ARGS po export --dir ${coverage} --lang zh-cn --output ${WORK}/zh.po)
  execute_process(COMMAND msgfmt --check -o ${WORK}/zh.mo ${WORK}/zh.po RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "msgfmt --check failed: ${err}")
  endif()
  run(RC 2 ARGS po export --dir ${WORK}/nonexistent --lang zh-cn EXPECT "nonexistent: error: No such file or directory")
  # The output folder is made; what is there is kept unless --force.
  run(RC 0 ARGS po import --dir ${coverage} --out-dir ${WORK}/imported/deeper/.. ${WORK}/zh.po EXPECT "disk.zh-cn.xml")
  run(RC 1 ARGS po import --dir ${coverage} --out-dir ${WORK}/imported ${WORK}/zh.po
    EXPECT "disk.zh-cn.xml is there already; give --force to overwrite it")
  run(RC 0 ARGS po import --dir ${coverage} --force --out-dir ${WORK}/imported ${WORK}/zh.po EXPECT "wrote .*disk.zh-cn.xml")
  # A hexadecimal code keeps its spelling.
  set(po ${SOURCE}/po)
  file(WRITE ${WORK}/hex.po "msgid \"\"\nmsgstr \"X-Qelerror-Language: en-gb\\n\"\n\n"
                             "msgctxt \"net|0x3001|message\"\nmsgid \"a\"\nmsgstr \"down\"\n\n"
                             "msgctxt \"net|12|message\"\nmsgid \"b\"\nmsgstr \"seven\"\n")
  run(RC 0 ARGS po import --dir ${po} --out-dir ${WORK}/hex ${WORK}/hex.po)
  file(READ ${WORK}/hex/net.en-gb.xml written)
  if(NOT written MATCHES "Code=\"0x3001\" Description=\"down\"" OR NOT written MATCHES "Code=\"12\" Description=\"seven\"")
    message(FATAL_ERROR "po import lost a code's spelling:\n${written}")
  endif()
  # A file that cannot be written names the system's reason.
  file(WRITE ${WORK}/blocker "")
  run(RC 1 ARGS po import --dir ${po} --out-dir ${WORK}/blocker/sub ${WORK}/hex.po EXPECT "qelerr: cannot make .*blocker.sub: ")
  # Names that would lead out of --out-dir are refused, and nothing is written.
  file(MAKE_DIRECTORY ${WORK}/contained)
  foreach(name "../escaped" "sub/dir" "sub\\\\dir" "..")  # "sub\\dir": a backslash in the PO text
    file(WRITE ${WORK}/evil.po "msgid \"\"\nmsgstr \"X-Qelerror-Language: zh-cn\\n\"\n\n"
                                "msgctxt \"${name}|1|message\"\nmsgid \"a\"\nmsgstr \"b\"\n")
    run(RC 1 ARGS po import --dir ${coverage} --out-dir ${WORK}/contained ${WORK}/evil.po EXPECT "cannot be part of a file name")
  endforeach()
  file(WRITE ${WORK}/evil.po "msgid \"\"\nmsgstr \"X-Qelerror-Language: ../zh\\n\"\n\n"
                              "msgctxt \"disk|1|message\"\nmsgid \"a\"\nmsgstr \"b\"\n")
  run(RC 1 ARGS po import --dir ${coverage} --out-dir ${WORK}/contained ${WORK}/evil.po
    EXPECT "evil.po:1:1: error: \"../zh\" is not a language code a PO file can carry")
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
  # The export names where each text comes from and what language it is in.
  file(READ ${WORK}/zh.po exported)
  foreach(pattern "\n\"Language: zh_CN\\\\n\"\n" "\n#\\. disk: Disk\n#\\. source language: en-us\n#: disk\\.en-us\\.xml:4\nmsgctxt \"disk\\|2\\|message\"\n")
    if(NOT exported MATCHES "${pattern}")
      message(FATAL_ERROR "po export: no \"${pattern}\" in:\n${exported}")
    endif()
  endforeach()
  # The round trip keeps a file byte for byte: hexadecimal codes and GBK declared gb2312.
  file(COPY ${po}/ DESTINATION ${WORK}/roundtrip)
  run(RC 0 ARGS po export --dir ${WORK}/roundtrip --lang zh-cn --output ${WORK}/roundtrip.po)
  run(RC 0 ARGS po import --force --out-dir ${WORK}/roundtrip ${WORK}/roundtrip.po
    EXPECT "^wrote [^\n]*net.zh-cn.xml\n4 translated messages, 0 fuzzy translations, 1 untranslated message\.\n$")
  file(READ ${po}/net.zh-cn.xml before HEX)
  file(READ ${WORK}/roundtrip/net.zh-cn.xml after HEX)
  if(NOT before STREQUAL after)
    message(FATAL_ERROR "the round trip changed net.zh-cn.xml")
  endif()
  # --source and --lang the catalogue cannot take: one line each.
  run(RC 1 ARGS po export --dir ${po} --source fr-fr --lang zh-cn
    EXPECT "^qelerr: the catalogue has no language \"fr-fr\" to translate from \\(it has en-us, zh-cn\\)\n$")
  run(RC 2 ARGS po export --dir ${po} --lang JA
    EXPECT "^qelerr: \"JA\" is not a language code a PO file can carry: lower-case letters, digits and \"-\", as the library's own \\(zh-cn, [^\n]*\\)\n$")
  run(RC 2 ARGS po import --dir ${po} --lang JA --out-dir ${WORK}/never ${WORK}/roundtrip.po EXPECT "\"JA\" is not a language code")
  # Any language the library loads, inside its table or not (a warning): export,
  # update and import of ja-jp, whose Language header is ja_JP.
  file(MAKE_DIRECTORY ${WORK}/japanese)
  file(COPY ${po}/net.en-us.xml DESTINATION ${WORK}/japanese)
  file(WRITE ${WORK}/japanese/net.ja-jp.xml "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QelError Description=\"ネットワーク\">\n"
                                           "  <Item Code=\"12\" Description=\"リセット\"/>\n</QelError>\n")
  set(not_in_table "warning: \"ja-jp\" is not in the library's language table \\([^\n]*\\): the library loads its files all the same")
  run(RC 0 ARGS po export --dir ${WORK}/japanese --lang ja-jp --output ${WORK}/ja.po EXPECT "^qelerr: ${not_in_table}")
  file(READ ${WORK}/ja.po exported)
  if(NOT exported MATCHES "\n\"Language: ja_JP\\\\n\"\n" OR NOT exported MATCHES "msgid \"reset\"\nmsgstr \"リセット\"\n")
    message(FATAL_ERROR "po export --lang ja-jp:\n${exported}")
  endif()
  run(RC 0 ARGS po update --dir ${WORK}/japanese ${WORK}/ja.po EXPECT "ja.po:[0-9]+:1: ${not_in_table}" "ja.po: [0-9]+ unchanged"
    REJECT "qelerr: warning")
  run(RC 0 ARGS po import --force --dir ${WORK}/japanese --out-dir ${WORK}/japanese ${WORK}/ja.po
    EXPECT "ja.po:[0-9]+:1: ${not_in_table}" "wrote [^\n]*net.ja-jp.xml\n")
  run(RC 0 ARGS lookup --dir ${WORK}/japanese --lang ja-jp net 12 EXPECT "message:    リセット")
  # A template (POT) for a new language, as xgettext writes one: the source texts
  # untranslated, an empty Language for msginit to fill.
  run(RC 0 ARGS po export --template --dir ${po} --output ${WORK}/net.pot)
  file(READ ${WORK}/net.pot template)
  if(NOT template MATCHES "^# [^\n]*\n#, fuzzy\nmsgid \"\"\nmsgstr \"\"\n" OR NOT template MATCHES "\n\"Language: \\\\n\"\n"
     OR NOT template MATCHES "#, c-format\nmsgctxt \"net\\|0x3001\\|message\"\nmsgid \"link down: %s\"\nmsgstr \"\"\n"
     OR template MATCHES "\nmsgstr \"[^\"]" OR template MATCHES "链路")
    message(FATAL_ERROR "po export --template:\n${template}")
  endif()
  execute_process(COMMAND msginit --no-translator --locale=ja_JP.UTF-8 -i ${WORK}/net.pot -o ${WORK}/ja_new.po
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "msginit refused the template")
  endif()
  run(RC 0 ARGS po import --lang ja-jp --dir ${po} --out-dir ${WORK}/ja_new ${WORK}/ja_new.po
    EXPECT "0 translated messages, 0 fuzzy translations, 5 untranslated messages\\.")
  run(RC 2 ARGS po export --template --lang zh-cn --dir ${po} EXPECT "^qelerr: po export --template takes no --lang")
  # Control bytes are escaped; 0x04, which no PO file can carry, is left out and told.
  run(RC 1 ARGS po export --dir ${SOURCE}/po_control --lang zh-cn --output ${WORK}/control.po
    EXPECT "the text of \"ctl\\|2\\|message\" holds the control character 0x04")
  file(READ ${WORK}/control.po exported)
  if(NOT exported MATCHES "msgid \"bell \\\\001 here\"")
    message(FATAL_ERROR "po export: control byte not escaped:\n${exported}")
  endif()
  execute_process(COMMAND msgfmt --check -o ${WORK}/control.mo ${WORK}/control.po RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "msgfmt --check refused the export of control bytes: ${err}")
  endif()

  # The reader follows the grammar: comments of every kind, multi-line strings, escapes,
  # obsolete entries (ignored); the language comes from the "Language" header.
  file(WRITE ${WORK}/grammar.po [=[
# translator's comment
#, fuzzy
msgid ""
msgstr ""
"Language: zh_CN\n"
"Content-Type: text/plain; charset=UTF-8\n"

#. extracted
#: net.en-us.xml:4
#, c-format
#| msgid "old"
msgctxt "net|0x3001|message"
msgid "link down: %s"
msgstr ""
"链路\t"
"断开：%s \"引号\" \\ \x41\101"

#~ msgctxt "net|0x3001|suggestion"
#~ msgid "check the cable"
#~ msgstr "obsolete, never imported"

msgctxt "net|0x3001|suggestion"
msgid "check the cable"
msgstr ""
]=])
  run(RC 0 ARGS po import --dir ${po} --out-dir ${WORK}/grammar ${WORK}/grammar.po
    EXPECT "1 translated message, 0 fuzzy translations, 1 untranslated message\.")
  file(READ ${WORK}/grammar/net.zh-cn.xml written)
  if(NOT written MATCHES "Code=\"0x3001\" Description=\"链路&#x09;断开：%s &quot;引号&quot; \\\\ AA\"/>" OR written MATCHES "obsolete")
    message(FATAL_ERROR "po import of the grammar's forms:\n${written}")
  endif()
  # Escapes read as msgfmt reads them: \x takes every hexadecimal digit after it (the
  # byte is the value's low 8 bits), octal at most three digits, and msgfmt's own set of
  # named escapes (no \' and no \?). Each string is given to msgfmt and to the import:
  # both take it or both refuse it, and what the import writes from it is what it
  # writes from msgunfmt's reading of msgfmt's output.
  foreach(case "\\x41B" "\\x4142" "\\x0000000041" "\\x141" "\\x4a" "\\1011" "\\'" "\\?" "\\x" "\\xG" "\\e" "\\X41")
    file(WRITE ${WORK}/escape.po "msgid \"\"\nmsgstr \"Language: zh_CN\\nContent-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                 "msgctxt \"net|12|message\"\nmsgid \"reset\"\nmsgstr \"A${case}Z\"\n")
    execute_process(COMMAND msgfmt --check -o ${WORK}/escape.mo ${WORK}/escape.po RESULT_VARIABLE msgfmt_rc
      OUTPUT_QUIET ERROR_QUIET)
    file(REMOVE_RECURSE ${WORK}/escape ${WORK}/escape_msgfmt)
    execute_process(COMMAND ${EMULATOR} ${TOOL} po import --dir ${po} --out-dir ${WORK}/escape ${WORK}/escape.po
      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT msgfmt_rc EQUAL 0)
      if(rc EQUAL 0 OR NOT err MATCHES "escape.po:6:10: error: (unknown escape sequence|\\\\x without hexadecimal digits)")
        message(FATAL_ERROR "po import of \"A${case}Z\", which msgfmt refuses: status ${rc}\n${err}")
      endif()
      continue()
    endif()
    execute_process(COMMAND msgunfmt -o ${WORK}/escape_msgfmt.po ${WORK}/escape.mo RESULT_VARIABLE msgunfmt_rc)
    execute_process(COMMAND ${EMULATOR} ${TOOL} po import --lang zh-cn --dir ${po} --out-dir ${WORK}/escape_msgfmt
                            ${WORK}/escape_msgfmt.po RESULT_VARIABLE msgfmt_import_rc OUTPUT_QUIET ERROR_QUIET)
    file(READ ${WORK}/escape/net.zh-cn.xml ours HEX)
    file(READ ${WORK}/escape_msgfmt/net.zh-cn.xml theirs HEX)
    if(NOT rc EQUAL 0 OR NOT msgunfmt_rc EQUAL 0 OR NOT msgfmt_import_rc EQUAL 0 OR NOT ours STREQUAL theirs)
      message(FATAL_ERROR "po import of \"A${case}Z\" (status ${rc}) differs from msgfmt's reading:\n${err}\n${ours}\n${theirs}")
    endif()
  endforeach()
  # The case of the report: "A\x41B" is A and the byte 0x1B, not "AAB".
  file(WRITE ${WORK}/escape.po "msgid \"\"\nmsgstr \"Language: zh_CN\\n\"\n\nmsgctxt \"net|12|message\"\nmsgid \"reset\"\nmsgstr \"A\\x41B\"\n")
  run(RC 0 ARGS po import --force --dir ${po} --out-dir ${WORK}/escape ${WORK}/escape.po)
  file(READ ${WORK}/escape/net.zh-cn.xml written HEX)
  if(NOT written MATCHES "4465736372697074696f6e3d22411b22")  # Description="A<0x1B>"
    message(FATAL_ERROR "po import of \"A\\x41B\": ${written}")
  endif()
  # A PO file with no end (a link to /dev/zero) is read to a bound and refused; out of
  # memory, a message and status 1, never an abort.
  if(EMULATOR)
    message(STATUS "SKIPPED_ON_WINDOWS: a PO file with no end, and a limit on memory: no /dev/zero, no ulimit")
  else()
    file(CREATE_LINK /dev/zero ${WORK}/endless.po SYMBOLIC)
    foreach(command "import;--out-dir;${WORK}/endless" "update")
      run(RC 1 ARGS po ${command} --dir ${po} ${WORK}/endless.po
        EXPECT "^${WORK}/endless.po: error: the PO file is larger than 67108864 bytes, the most qelerr reads; nothing is written\n$")
    endforeach()
    if(SANITIZED)
      message(STATUS "SKIPPED_WITH_SANITIZERS: a limit on memory, which the sanitizers' run time does not start under")
    else()
      execute_process(COMMAND sh -c "ulimit -v 60000 && exec \"$0\" \"$@\"" ${TOOL} po import --dir ${po}
                              --out-dir ${WORK}/endless ${WORK}/endless.po
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
      if(NOT rc STREQUAL "1" OR NOT err STREQUAL "qelerr: out of memory\n")
        message(FATAL_ERROR "po import out of memory: status ${rc}\n${out}${err}")
      endif()
    endif()
    if(EXISTS ${WORK}/endless)
      message(FATAL_ERROR "a refused import made ${WORK}/endless")
    endif()
  endif()
  # Each syntax error: FILE:LINE:COLUMN, exit 1, nothing written.
  set(header "msgid \"\"\nmsgstr \"Language: zh_CN\\n\"\n\n")
  foreach(case
      "msgctxt \"net|12|message\"\nmsgid \"reset\"\nmsgstr \"商品 \"缺货\"\n@@6:13: error: text after a string's closing quote"
      "msgctxt \"net|12|message\"\nmsgid \"reset\"\nmsgstr \"unclosed\n@@6:8: error: the string that begins here is not closed"
      "msgctxt \"net|12|message\"\nmsgid \"reset\"\nmsgstr \"bad \\q\"\n@@6:13: error: unknown escape sequence"
      "msgctxt \"net|12|message\"\nmsgid \"reset\"\nmsgid_plural \"resets\"\nmsgstr[0] \"x\"\n@@6:1: error: plural entries are not supported"
      "msgctxt \"net|12|message\"\nmsgid \"reset\"\n@@4:1: error: the entry that begins here has no msgstr"
      "msgstr \"x\"\n@@4:1: error: msgstr without a msgid"
      "msgctxt \"net|12|message\"\nmsgid \"reset\"\nmsgstr \"x\"\nbogus \"y\"\n@@7:1: error: unknown keyword \"bogus\""
      "msgctxt \"net|12\"\nmsgid \"reset\"\nmsgstr \"x\"\n@@4:1: error: the context \"net|12\" names no module and code"
      "msgid \"reset\"\nmsgstr \"x\"\n@@4:1: error: the context \"\" names no module and code"
      "msgctxt \"disk|12|message\"\nmsgid \"reset\"\nmsgstr \"x\"\n@@4:1: error: the catalogue [^\n]* has no module \"disk\""
      "msgctxt \"net|99|message\"\nmsgid \"reset\"\nmsgstr \"x\"\n@@4:1: error: the module \"net\" of the catalogue [^\n]* has no code 0x63 \\(99\\)")
    string(FIND "${case}" "@@" bar)
    string(SUBSTRING "${case}" 0 ${bar} entries)
    math(EXPR bar "${bar} + 2")
    string(SUBSTRING "${case}" ${bar} -1 expected)
    file(WRITE ${WORK}/syntax.po "${header}${entries}")
    run(RC 1 ARGS po import --dir ${po} --out-dir ${WORK}/syntax ${WORK}/syntax.po EXPECT "syntax.po:${expected}")
  endforeach()
  # A NUL in a context (a file name cut short) and a msgstr not in UTF-8 are refused.
  run(RC 1 ARGS po import --dir ${po} --out-dir ${WORK}/syntax ${po}/context-nul.po EXPECT "context-nul.po:4:18: error: a NUL byte in a string")
  run(RC 1 ARGS po import --dir ${po} --out-dir ${WORK}/syntax ${po}/latin1.po EXPECT "latin1.po:6:8: error: the string is not valid UTF-8")
  file(WRITE ${WORK}/latin.po "msgid \"\"\nmsgstr \"Language: zh_CN\\nContent-Type: text/plain; charset=ISO-8859-1\\n\"\n")
  run(RC 1 ARGS po import --dir ${po} --out-dir ${WORK}/syntax ${WORK}/latin.po EXPECT "latin.po:2:1: error: the PO file's charset is ISO-8859-1")
  if(EXISTS ${WORK}/syntax)
    message(FATAL_ERROR "a refused import made ${WORK}/syntax")
  endif()

  # Fuzzy entries are left out unless --use-fuzzy; a translated suggestion alone is kept.
  file(WRITE ${WORK}/fuzzy.po "${header}"
    "#, fuzzy\nmsgctxt \"net|0x3001|message\"\nmsgid \"link down: %s\"\nmsgstr \"半成品：%s\"\n\n"
    "msgctxt \"net|0x3001|suggestion\"\nmsgid \"check the cable\"\nmsgstr \"检查网线\"\n\n"
    "msgctxt \"net|12|message\"\nmsgid \"reset\"\nmsgstr \"\"\n")
  run(RC 0 ARGS po import --dir ${po} --out-dir ${WORK}/fuzzy ${WORK}/fuzzy.po
    EXPECT "1 translated message, 1 fuzzy translation, 1 untranslated message\.\n" "give --use-fuzzy")
  file(READ ${WORK}/fuzzy/net.zh-cn.xml written)
  if(written MATCHES "半成品" OR NOT written MATCHES "Code=\"0x3001\" Description=\"link down: %s\" Suggestion=\"检查网线\"")
    message(FATAL_ERROR "po import of a fuzzy entry:\n${written}")
  endif()
  run(RC 0 ARGS po import --use-fuzzy --force --dir ${po} --out-dir ${WORK}/fuzzy ${WORK}/fuzzy.po)
  file(READ ${WORK}/fuzzy/net.zh-cn.xml written)
  if(NOT written MATCHES "Description=\"半成品：%s\" Suggestion=\"检查网线\"")
    message(FATAL_ERROR "po import --use-fuzzy:\n${written}")
  endif()
  # A new file takes --encoding; an existing one keeps its own.
  run(RC 0 ARGS po import --encoding gbk --dir ${po} --out-dir ${WORK}/gbk ${WORK}/fuzzy.po)
  file(READ ${WORK}/gbk/net.zh-cn.xml written HEX)
  if(NOT written MATCHES "^3c3f786d6c2076657273696f6e3d22312e302220656e636f64696e673d2267626b223f3e" OR NOT written MATCHES "bcecb2e9cdf8cfdf")
    message(FATAL_ERROR "po import --encoding gbk did not write GBK: ${written}")
  endif()
  run(RC 2 ARGS po import --encoding latin1 --dir ${po} ${WORK}/fuzzy.po EXPECT "--encoding takes")

  # Each translation's printf conversions against its msgid's, as msgfmt --check-format
  # compares them: for each pair both refuse or both take it (the code opts in to
  # positions, so that msgfmt's rules alone decide); a refused import writes nothing.
  set(printf ${SOURCE}/printf)
  set(c_header "msgid \"\"\nmsgstr \"Language: zh_CN\\nContent-Type: text/plain; charset=UTF-8\\n\"\n\n")
  foreach(case "%s %d@@%d %s" "%s %d@@%2$d %1$s" "%s@@none" "%s %d@@%1$s" "%s %d@@%2$d" "%ld@@%d" "%5s@@%s"
               "%*d@@%d" "%*d@@%d %d" "%i@@%d" "%u@@%d" "%x@@%u" "%f@@%g" "%c@@%d" "%hd@@%d" "%s@@%S" "%ls@@%S"
               "%p@@%s" "x@@%s" "%s@@%%s" "%%@@%%" "%Lf@@%f" "%lf@@%f" "%zu@@%u" "%s@@%q" "%s %s@@%2$s %2$s")
    string(REPLACE "@@" ";" pair "${case}")
    list(GET pair 0 id)
    list(GET pair 1 str)
    file(WRITE ${WORK}/format.po "${c_header}#, c-format\nmsgctxt \"db|2|message\"\nmsgid \"${id}\"\nmsgstr \"${str}\"\n")
    execute_process(COMMAND msgfmt --check-format -o ${WORK}/format.mo ${WORK}/format.po RESULT_VARIABLE msgfmt_rc
      OUTPUT_QUIET ERROR_QUIET)
    file(REMOVE_RECURSE ${WORK}/format)
    execute_process(COMMAND ${EMULATOR} ${TOOL} po import --dir ${printf} --out-dir ${WORK}/format ${WORK}/format.po
      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    string(REPLACE "\r" "" err "${err}")
    if(msgfmt_rc EQUAL 0)
      set(agrees FALSE)
      if(rc EQUAL 0 AND EXISTS ${WORK}/format/db.zh-cn.xml)
        set(agrees TRUE)
      endif()
    else()
      set(agrees FALSE)
      if(rc EQUAL 1 AND err MATCHES "^[^\n]*format.po:7:1: error: the translation" AND NOT EXISTS ${WORK}/format)
        set(agrees TRUE)
      endif()
    endif()
    if(NOT agrees)
      message(FATAL_ERROR "po import of msgid \"${id}\", msgstr \"${str}\": status ${rc}, msgfmt's ${msgfmt_rc}\n${err}")
    endif()
  endforeach()
  # What msgfmt lets through and the home platform's printf does not read: positions
  # where the code does not opt in, and %n, refused; a percent sign read as a
  # conversion, a warning. --no-check-format imports them all the same.
  file(WRITE ${WORK}/platform.po "${c_header}"
    "msgctxt \"db|1|message\"\nmsgid \"Cannot connect to database %s on port %d.\"\n"
    "msgstr \"无法连接到端口 %2$d 上的数据库 %1$s。\"\n\n"
    "msgctxt \"db|4|message\"\nmsgid \"wrote %d bytes%n\"\nmsgstr \"写了 %d 字节%n\"\n\n"
    "msgctxt \"db|3|suggestion\"\nmsgid \"50 %done\"\nmsgstr \"50 %done\"\n")
  execute_process(COMMAND msgfmt --check -o ${WORK}/platform.mo ${WORK}/platform.po RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "msgfmt --check refused ${WORK}/platform.po")
  endif()
  run(RC 1 ARGS po import --dir ${printf} --out-dir ${WORK}/platform ${WORK}/platform.po
    EXPECT "(^|\n)[^\n]*platform.po:6:1: error: the translation takes its arguments by position \\(\"%2\\$d\", \"%1\\$s\"\\), which Microsoft's printf family does not read"
           "\n[^\n]*platform.po:10:1: error: the translation has \"%n\", which writes through its argument"
           "\n[^\n]*platform.po:14:1: warning: the translation has \"%d\", which printf reads as a conversion: did you mean \"%%\""
           "\nqelerr: 2 errors in [^\n]*platform.po; nothing is written\n")
  if(EXISTS ${WORK}/platform)
    message(FATAL_ERROR "a refused import made ${WORK}/platform")
  endif()
  run(RC 0 ARGS po import --no-check-format --dir ${printf} --out-dir ${WORK}/platform ${WORK}/platform.po
    EXPECT "3 translated messages" REJECT "error:|warning:")
  # Export marks c-format exactly the texts that have a conversion or "%%", so that
  # msgfmt --check compares those and only those.
  run(RC 0 ARGS po export --dir ${printf} --lang en-gb --output ${WORK}/flags.po)
  file(READ ${WORK}/flags.po exported)
  foreach(pattern "#, c-format\nmsgctxt \"db\\|3\\|message\"\nmsgid \"100% sure\""
                  "#, c-format\nmsgctxt \"db\\|8\\|message\"\nmsgid \"%d%% done\""
                  "#: db.en-us.xml:10\nmsgctxt \"db\\|8\\|suggestion\"\nmsgid \"no conversion\""
                  "#\\. source language: en-us\nmsgctxt \"db\\|description\"")
    if(NOT exported MATCHES "${pattern}")
      message(FATAL_ERROR "po export: no \"${pattern}\" in:\n${exported}")
    endif()
  endforeach()
  # The import keeps an Item's Printf="positional" of the file it merges into.
  file(COPY ${printf}/ DESTINATION ${WORK}/keep)
  run(RC 0 ARGS po export --dir ${WORK}/keep --lang en-us --output ${WORK}/keep.po)
  run(RC 0 ARGS po import --no-check-format --force --out-dir ${WORK}/keep ${WORK}/keep.po)
  file(READ ${WORK}/keep/db.en-us.xml kept)
  if(NOT kept MATCHES "\n  <Item Code=\"2\" Printf=\"positional\" Description=\"Cannot connect")
    message(FATAL_ERROR "po import lost Printf:\n${kept}")
  endif()
  # update holds the translations it keeps to their source text as import does.
  file(WRITE ${WORK}/update_format.po "${c_header}"
    "msgctxt \"net|0x3002|message\"\nmsgid \"timeout after %d s\"\nmsgstr \"%s 秒后超时\"\n")
  file(READ ${WORK}/update_format.po before)
  run(RC 1 ARGS po update --dir ${po} ${WORK}/update_format.po
    EXPECT "update_format.po:6:1: error: the translation's printf argument 1 is not of the type its msgid's is \\(\"%s\" against \"%d\"\\)"
           "nothing is written")
  file(READ ${WORK}/update_format.po after)
  if(NOT after STREQUAL before)
    message(FATAL_ERROR "a refused update changed ${WORK}/update_format.po")
  endif()
  run(RC 0 ARGS po update --no-check-format --dir ${po} ${WORK}/update_format.po EXPECT "1 unchanged")
  # update: unchanged kept, changed source marked fuzzy with the previous text, new
  # codes added untranslated, codes gone kept obsolete.
  file(WRITE ${WORK}/update.po "${header}"
    "msgctxt \"net|0x3001|message\"\nmsgid \"link down: %s\"\nmsgstr \"链路断开：%s\"\n\n"
    "msgctxt \"net|0x3002|message\"\nmsgid \"timeout after %d seconds\"\nmsgstr \"%d 秒后超时\"\n\n"
    "msgctxt \"net|0x3009|message\"\nmsgid \"gone\"\nmsgstr \"已删除\"\n")
  run(RC 0 ARGS po update --dir ${po} --source en-us ${WORK}/update.po EXPECT "update.po: [0-9]+ unchanged, 1 changed \\(fuzzy\\), [0-9]+ new, 1 obsolete")
  file(READ ${WORK}/update.po updated)
  foreach(pattern
      "\n#, fuzzy, c-format\n#\\| msgid \"timeout after %d seconds\"\nmsgctxt \"net\\|0x3002\\|message\"\nmsgid \"timeout after %d s\"\nmsgstr \"%d 秒后超时\"\n"
      "\nmsgctxt \"net\\|0x3001\\|message\"\nmsgid \"link down: %s\"\nmsgstr \"链路断开：%s\"\n"
      "\nmsgctxt \"net\\|12\\|message\"\nmsgid \"reset\"\nmsgstr \"\"\n"
      "\n#~ msgctxt \"net\\|0x3009\\|message\"\n#~ msgid \"gone\"\n#~ msgstr \"已删除\"\n")
    if(NOT updated MATCHES "${pattern}")
      message(FATAL_ERROR "po update: no \"${pattern}\" in:\n${updated}")
    endif()
  endforeach()
  execute_process(COMMAND msgfmt --check -o ${WORK}/update.mo ${WORK}/update.po RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "msgfmt --check refused the update: ${err}")
  endif()
  # What update wrote imports as it should: the fuzzy entry is left out.
  run(RC 0 ARGS po import --dir ${po} --out-dir ${WORK}/updated ${WORK}/update.po EXPECT " 1 fuzzy translation,")
  # A write that fails part way (here a file size limit) leaves the file it replaces as
  # it was: update's PO file and import --force's description file.
  if(EMULATOR)
    message(STATUS "SKIPPED_ON_WINDOWS: a file size limit: no ulimit")
  else()
    string(REPEAT "a translator's long comment " 400 long)
    file(WRITE ${WORK}/limited.po "${header}# ${long}\n"
      "msgctxt \"net|0x3001|message\"\nmsgid \"link down: %s\"\nmsgstr \"${long}%s\"\n")
    file(COPY ${po}/ DESTINATION ${WORK}/limited)
    file(READ ${WORK}/limited.po po_before HEX)
    file(READ ${WORK}/limited/net.zh-cn.xml xml_before HEX)
    # The limit in blocks of 512 bytes: less than either file takes.
    foreach(command "update;${WORK}/limited.po" "import;--force;--out-dir;${WORK}/limited;${WORK}/limited.po")
      execute_process(COMMAND sh -c "trap '' XFSZ && ulimit -f 8 && exec \"$0\" \"$@\"" ${TOOL} po ${command}
                              --dir ${WORK}/limited
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
      file(READ ${WORK}/limited.po po_after HEX)
      file(READ ${WORK}/limited/net.zh-cn.xml xml_after HEX)
      file(GLOB left ${WORK}/limited/* ${WORK}/limited.po*)
      list(LENGTH left files)
      if(NOT rc EQUAL 1 OR NOT err MATCHES "qelerr: cannot write [^\n]*limited[^\n]*: " OR NOT po_after STREQUAL po_before
         OR NOT xml_after STREQUAL xml_before OR NOT files EQUAL 5)
        message(FATAL_ERROR "po ${command} past a file size limit: status ${rc}, ${files} files\n${out}${err}")
      endif()
    endforeach()
  endif()
elseif(SCENARIO STREQUAL "header")
  # The whole header, byte for byte: the same files give the same bytes.
  run(RC 0 ARGS header --dir ${SOURCE}/po --output ${WORK}/codes.h)
  run(RC 0 ARGS header --dir ${SOURCE}/po --lang zh-cn --guard NET_CODES_H)
  file(READ ${WORK}/codes.h written)
  set(expected [=[
/* The codes of the qelerror catalogue, made by "qelerr header" from its description
   files; do not edit. */
#ifndef QELERROR_CODES_H
#define QELERROR_CODES_H

/* Module "net": Network */
#define NET_MODULE "net"
/* reset */
#define NET_RESET 12u
/* link down: %s */
#define NET_LINK_DOWN 0x3001u
/* timeout after %d s */
#define NET_TIMEOUT 0x3002u

#endif
]=])
  if(NOT written STREQUAL expected)
    message(FATAL_ERROR "qelerr header wrote:\n${written}")
  endif()
  # In another language the comments change, and only they.
  string(REPLACE "\r" "" zh "${output}")
  if(NOT zh MATCHES "#ifndef NET_CODES_H\n" OR NOT zh MATCHES "/\\* 链路断开：%s \\*/\n#define NET_LINK_DOWN 0x3001u\n"
     OR NOT zh MATCHES "/\\* reset \\*/\n#define NET_RESET 12u\n")
    message(FATAL_ERROR "qelerr header --lang zh-cn wrote:\n${zh}")
  endif()
  # Two constants of one name are refused; codes without a Name are named by number.
  run(RC 1 ARGS header --dir ${SOURCE}/format
    EXPECT "qelerr: NAMES_TWIN would name both code 0x2 \\(2\\) of module \"names\" and code 0x3 \\(3\\)"
           "qelerr: SHOP_MODULE would name both the name of module \"Shop\" and the name of module \"shop\"")
  run(RC 0 ARGS header --dir ${SOURCE}/coverage EXPECT "\n#define DISK_0X4 4u\n")
  run(RC 2 ARGS header --guard 1BAD --dir ${SOURCE}/po EXPECT "--guard takes a C identifier")
  # The guard is one of the header's names too.
  run(RC 1 ARGS header --dir ${SOURCE}/po --guard NET_RESET
    EXPECT "qelerr: NET_RESET would name both the include guard and code 0xC \\(12\\) of module \"net\"")
  # Texts that would break a strict build: "/*" and "*/" in a comment, "??=" in a module
  # name (a trigraph under C99 and C++98). A "?" cannot stand in a Windows file name.
  set(hostile ${WORK}/hostile)
  set(module "nested")
  if(NOT EMULATOR)
    set(module "q??=x")
  endif()
  file(WRITE ${hostile}/${module}.en-us.xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QelError Description=\"a/*b\">\n"
    "  <Item Code=\"1\" Name=\"NESTED\" Description=\"opens /* one, closes */ one, asks ??= and ??/\"/>\n</QelError>\n")
  run(RC 0 ARGS header --dir ${hostile} --output ${WORK}/hostile.h)
  string(LENGTH "${module}" length)
  file(WRITE ${WORK}/hostile.c "#include \"hostile.h\"\n"
    "typedef char module_name_is_as_written[sizeof(${module}_MODULE) == ${length} + 1 ? 1 : -1];\n"
    "unsigned nested(void) { return (unsigned)sizeof(module_name_is_as_written) + NESTED_NESTED; }\n")
  string(MAKE_C_IDENTIFIER "${module}" identifier)
  string(TOUPPER "${identifier}" identifier)
  file(READ ${WORK}/hostile.c source)
  string(REPLACE "${module}_MODULE" "${identifier}_MODULE" source "${source}")
  string(REPLACE "NESTED_NESTED" "${identifier}_NESTED" source "${source}")
  file(WRITE ${WORK}/hostile.c "${source}")
  file(WRITE ${WORK}/hostile.cpp "${source}")
  foreach(compile "${CC};-std=c99;${WORK}/hostile.c" "${CC};-trigraphs;${WORK}/hostile.c"
                  "${CXX};-std=c++98;${WORK}/hostile.cpp" "${CXX};-std=c++11;${WORK}/hostile.cpp")
    execute_process(COMMAND ${compile} -Wall -Wextra -Werror -pedantic -fsyntax-only
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out WORKING_DIRECTORY ${WORK})
    if(NOT rc EQUAL 0)
      file(READ ${WORK}/hostile.h header)
      message(FATAL_ERROR "${compile} refused the header:\n${out}\n${header}")
    endif()
  endforeach()
elseif(SCENARIO STREQUAL "default_dir")
  # Without --dir the tool reads the folder the library would: "qelerror" beside it.
  get_filename_component(tool_dir ${TOOL} DIRECTORY)
  file(REMOVE_RECURSE ${tool_dir}/qelerror)
  file(COPY ${coverage}/ DESTINATION ${tool_dir}/qelerror)
  run(RC 0 ARGS lookup disk 4 EXPECT "answered in zh-cn")
  file(REMOVE_RECURSE ${tool_dir}/qelerror)
  run(RC 1 ARGS lookup disk 4 EXPECT "not found")
  # QELERROR_CATALOGUE_DIR wins when it holds an absolute path; a relative one names no
  # folder, for the library and the tool alike.
  set(ENV{QELERROR_CATALOGUE_DIR} ${drive}${coverage})
  run(RC 0 ARGS lookup disk 4 EXPECT "answered in zh-cn")
  set(ENV{QELERROR_CATALOGUE_DIR} coverage)
  file(COPY ${coverage}/ DESTINATION ${WORK}/coverage)
  run(RC 1 ARGS lookup disk 4 EXPECT "not found")
  run(RC 2 ARGS compile EXPECT "QELERROR_CATALOGUE_DIR is not an absolute path")
  unset(ENV{QELERROR_CATALOGUE_DIR})
elseif(SCENARIO STREQUAL "where")
  # (The folder beside the tool is default_dir's, which may run at the same time.)
  unset(ENV{QELERROR_CATALOGUE_DIR})
  unset(ENV{QELERROR_CALLER_ENCODING})
  run(RC 0 ARGS where EXPECT "folder:    [^\n]*qelerror\n  from:    beside the executable [^\n]*qelerr")
  # Beside another executable.
  run(RC 0 ARGS where ${drive}${WORK}/bin/host EXPECT "folder:    [^\n]*bin${sep}qelerror\n"
      "files:     none: the folder does not exist" "image:     none: a start reads the files")
  # The folder the environment names, its files in the start's order, its image.
  file(COPY ${coverage}/ DESTINATION ${WORK}/cat)
  file(WRITE ${WORK}/cat/system.zh-cn.xml "<QelError/>")
  set(ENV{QELERROR_CATALOGUE_DIR} ${drive}${WORK}/cat)
  run(RC 0 ARGS where ${drive}${WORK}/bin/host EXPECT "  from:    QELERROR_CATALOGUE_DIR\n"
      "files:     2 description files\n +disk.en-us.xml\n +disk.zh-cn.xml\n +system.zh-cn.xml [(]not read"
      "image:     none: a start reads the files [(]\"qelerr compile --dir [^\n]*cat\" makes one[)]")
  run(RC 0 ARGS compile)
  run(RC 0 ARGS where EXPECT "image:     qelerror.image matches: a start maps it")
  file(APPEND ${WORK}/cat/disk.en-us.xml "\n")
  run(RC 0 ARGS where EXPECT "image:     qelerror.image is not used: [^\n]+\n[^\n]*qelerr compile --dir [^\n]*cat")
  set(ENV{QELERROR_CATALOGUE_DIR} cat)
  run(RC 0 ARGS where EXPECT "folder:    none: QELERROR_CATALOGUE_DIR=cat is not an absolute path")
  unset(ENV{QELERROR_CATALOGUE_DIR})
  # The callers' encoding: the environment setting wins (Linux); Windows callers speak GBK.
  set(ENV{QELERROR_CALLER_ENCODING} UTF-8)
  if(EMULATOR)
    run(RC 0 ARGS where EXPECT "encoding:  GBK [(]the default[)]\n")
  else()
    run(RC 0 ARGS where EXPECT "encoding:  UTF-8 [(]QELERROR_CALLER_ENCODING=UTF-8[)]\n")
    unset(ENV{QELERROR_CALLER_ENCODING})
    set(ENV{LC_ALL} zh_CN.GBK)
    run(RC 0 ARGS where EXPECT "encoding:  GBK [(]the default[)] for a host that sets no locale\n"
        "GBK [(]LC_CTYPE zh_CN.GBK, codeset GBK[)] for a host that calls setlocale")
    set(ENV{LC_ALL} C.UTF-8)
    run(RC 0 ARGS where EXPECT "UTF-8 [(]LC_CTYPE C.UTF-8, codeset UTF-8[)] for a host that calls setlocale")
  endif()
  unset(ENV{QELERROR_CALLER_ENCODING})
  run(RC 2 ARGS where a b)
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
  run(RC 0 ARGS check ${chinese_file} EXPECT "中文.zh-cn.xml: note: files under module \"中文\", language \"zh-cn\": 1 item")
  run(RC 0 ARGS check ${WORK}/cat EXPECT "cat[/\\\\]中文.zh-cn.xml: note: ")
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
  foreach(command check lookup list dump po header compile where)
    run(RC 0 ARGS ${command} --help EXPECT "usage: qelerr ${command}")
  endforeach()
  run(RC 2 ARGS check)
else()
  message(FATAL_ERROR "unknown scenario ${SCENARIO}")
endif()
message(STATUS "qelerr ${SCENARIO}: as expected")
