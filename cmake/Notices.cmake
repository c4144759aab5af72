# The copyright and licence notices of what the Windows DLL and tool carry of others'
# code, linked in statically: TinyXML, the mingw-w64 runtime with winpthreads, and GCC's
# runtime (libstdc++, libgcc). Their texts are the copyright files of the Debian
# packages the build took them from (under /usr/share/doc), whole, after the
# project's own.
#
#   qelerror_static_notices(OUTPUT)  writes the notices file OUTPUT at configure time
function(qelerror_static_notices output)
  # The Debian package that installed a file of the tool chain.
  function(owner_of file result)
    execute_process(COMMAND dpkg-query -S "${file}" OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
    string(REGEX REPLACE ":.*" "" owner "${owner}")
    string(REGEX REPLACE "[\n ]" "" owner "${owner}")
    if(failed OR owner STREQUAL "")
      set(owner "")
    endif()
    set(${result} "${owner}" PARENT_SCOPE)
  endfunction()
  # component|the Debian packages its copyright file may come from, separated by ","
  set(sources "TinyXML (the XML parser)|libtinyxml2.6.2v5,libtinyxml-dev")
  foreach(archive libwinpthread.a libstdc++.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${archive}
      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(path "${path}" REALPATH)
    owner_of("${path}" package)
    if(archive STREQUAL "libwinpthread.a")
      list(APPEND sources "the mingw-w64 runtime and winpthreads (its POSIX threads)|${package}")
    else()
      list(APPEND sources "GCC's runtime: libstdc++ and libgcc, under the GCC Runtime Library Exception|${package}")
    endif()
  endforeach()
  file(READ ${PROJECT_SOURCE_DIR}/cmake/debian/copyright text)
  set(text "qelerror\n========\n\n${text}")
  string(APPEND text "\nqelerror.dll and qelerr.exe also hold, linked in statically, the code below; each part\n"
                     "is given with the copyright file of the Debian package the build took it from.\n")
  foreach(source IN LISTS sources)
    string(REPLACE "|" ";" fields "${source}")
    list(POP_FRONT fields what)
    string(REPLACE "," ";" fields "${fields}")
    set(found "")
    foreach(package IN LISTS fields)
      if(package AND EXISTS /usr/share/doc/${package}/copyright)
        set(found ${package})
        break()
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "The licence notice of ${what} is missing: no copyright file of the Debian package "
                          "(${fields}) under /usr/share/doc. Install the package.")
    endif()
    file(READ /usr/share/doc/${found}/copyright notice)
    string(LENGTH "${what}" length)
    string(REPEAT "=" ${length} rule)
    string(APPEND text "\n\n${what}\n${rule}\n\nFrom /usr/share/doc/${found}/copyright:\n\n${notice}")
  endforeach()
  file(WRITE ${output} "${text}")
endfunction()
