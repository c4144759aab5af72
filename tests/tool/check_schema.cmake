# The description-file schema accepts the example catalogue and the tests' good
# fixtures, and refuses the bad ones where it can see the fault.
# -DXMLLINT=... -DSCHEMA=... -DSOURCE=<project source folder>
cmake_minimum_required(VERSION 3.19)
set(tool ${SOURCE}/tests/tool)
file(GLOB good ${SOURCE}/examples/catalogue/*.xml ${tool}/coverage/*.xml ${tool}/po/*.xml
     ${tool}/format/shop.zh-cn.xml ${tool}/format/Shop.en-gb.xml ${tool}/authoring/gbk.zh-cn.xml
     ${tool}/authoring/utf8.zh-cn.xml ${tool}/printf/db.zh-cn.xml)
foreach(file IN LISTS good)
  execute_process(COMMAND ${XMLLINT} --noout --schema ${SCHEMA} ${file} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the schema refuses a good file:\n${err}")
  endif()
endforeach()
# file|what xmllint must say of it
foreach(case
    "format/shop.en-us.xml|:3: element Item: [^\n]*The attribute 'Sugestion' is not allowed"
    "format/shop.en-us.xml|:4: element Group: [^\n]*This element is not expected"
    "format/names.en-us.xml|:3: element Item: [^\n]*'2BAD' is not accepted"
    "format/names.en-us.xml|:5: element Item: [^\n]*Duplicate key-sequence \\['TWIN'\\]"
    "problems/items.en-us.xml|:3: element Item: [^\n]*The attribute 'Code' is required"
    "problems/items.en-us.xml|:4: element Item: [^\n]*The attribute 'Description' is required"
    "problems/items.en-us.xml|:7: element Item: [^\n]*'0X1F' is not a valid value"
    "problems/items.en-us.xml|:9: element Item: [^\n]*'-1' is not a valid value"
    "problems/items.en-us.xml|:10: element Item: [^\n]*'4294967296' is not a valid value"
    "problems/empty.en-us.xml|:2: element Thing: [^\n]*This element is not expected"
    "problems/root.en-us.xml|:1: element Errors: [^\n]*No matching global declaration"
    "printf/db.en-us.xml|:7: element Item: [^\n]*The value 'yes' is not an element of the set {'positional'}")
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} file)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${case}" ${bar} -1 expected)
  execute_process(COMMAND ${XMLLINT} --noout --schema ${SCHEMA} ${tool}/${file} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "${expected}")
    message(FATAL_ERROR "the schema does not refuse ${file} with \"${expected}\":\n${err}")
  endif()
endforeach()
message(STATUS "schema: good files validate, bad ones are refused")
