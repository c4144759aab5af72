# expect(WHAT PATTERN TEXT): fails the script, naming WHAT, unless TEXT matches PATTERN.
function(expect what pattern text)
  if(NOT "${text}" MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: no \"${pattern}\" in:\n${text}")
  endif()
endfunction()
