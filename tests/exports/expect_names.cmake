# expect_names(LIST_VAR EXPECTED_FILE WHAT): fails unless the list LIST_VAR holds exactly the
# lines of EXPECTED_FILE, in any order.
function(expect_names list_var expected_file what)
  set(got ${${list_var}})
  list(SORT got)
  file(STRINGS ${expected_file} expected)
  list(SORT expected)
  if(NOT got STREQUAL expected)
    string(REPLACE ";" "\n  " shown "${got}")
    message(FATAL_ERROR "${what} differ from ${expected_file}:\n  ${shown}")
  endif()
endfunction()
