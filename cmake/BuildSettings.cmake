# How the tree's own targets are compiled: C++17 without extensions, the warnings, the
# sanitizers of a sanitizer build, clang's lock analysis when asked for, and source
# paths in the tree's terms. Set per target, so that a project that adds this one as a
# subdirectory keeps its own settings.
#
#   qelerror_build_settings(TARGET [NO_WARNINGS])
#     NO_WARNINGS: third-party sources built with the tree (TinyXML, GoogleTest).

# Sanitizer builds of the whole tree (for example "address,undefined" or "thread").
set(QELERROR_SANITIZE "" CACHE STRING "Sanitizers to build with (clang or gcc -fsanitize= list)")
option(QELERROR_FUZZ "Build the libFuzzer harnesses (clang)" OFF)
if(QELERROR_FUZZ)
  set(QELERROR_SANITIZE "address,undefined,fuzzer-no-link")
endif()
# Clang checks every use of lock-guarded data against the lock annotations; any finding
# fails the build.
option(QELERROR_CHECK_LOCKS "Build with clang's -Wthread-safety as an error" OFF)

add_library(qelerror_build_settings INTERFACE)
# Records name their source by its path in the tree (src/qelerror/qelerror.cpp), and
# nothing built carries the build machine's folders (the build folder and a TinyXML
# built from source lie in the tree too).
target_compile_options(qelerror_build_settings INTERFACE "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
# Debugging information whatever the build type (it changes no code): the installed
# binaries are stripped, and it goes to the -dbgsym packages and the SDK's debug/ folder.
target_compile_options(qelerror_build_settings INTERFACE $<$<CONFIG:Release,MinSizeRel>:-g>)
if(QELERROR_SANITIZE)
  target_compile_options(qelerror_build_settings INTERFACE
    -fsanitize=${QELERROR_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(qelerror_build_settings INTERFACE -fsanitize=${QELERROR_SANITIZE})
endif()

add_library(qelerror_warnings INTERFACE)
target_compile_options(qelerror_warnings INTERFACE -Wall -Wextra)
if(QELERROR_CHECK_LOCKS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QELERROR_CHECK_LOCKS needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  target_compile_options(qelerror_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wthread-safety -Werror>)
endif()

function(qelerror_build_settings target)
  cmake_parse_arguments(ARG "NO_WARNINGS" "" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  get_target_property(standard ${target} CXX_STANDARD)
  if(NOT standard)
    set_target_properties(${target} PROPERTIES CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
  endif()
  if(NOT type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  target_link_libraries(${target} PRIVATE qelerror_build_settings)
  if(NOT ARG_NO_WARNINGS)
    target_link_libraries(${target} PRIVATE qelerror_warnings)
  endif()
endfunction()
