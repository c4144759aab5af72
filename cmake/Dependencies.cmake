# TinyXML 2.6.2 with STL support: Debian's package on Linux (through pkg-config), a
# build of Debian's source package named by QELERROR_TINYXML_ROOT when cross-building,
# or Debian's source itself (QELERROR_TINYXML_SOURCE_DIR, from
# scripts/fetch-tinyxml-source.sh) compiled with the tree's own flags, so that the
# sanitizers and the fuzzers see inside the parser.
set(QELERROR_TINYXML_SOURCE_DIR "" CACHE PATH "TinyXML source folder to build it from")
if(QELERROR_TINYXML_SOURCE_DIR)
  add_library(qelerror_tinyxml STATIC
    ${QELERROR_TINYXML_SOURCE_DIR}/tinyxml.cpp ${QELERROR_TINYXML_SOURCE_DIR}/tinystr.cpp
    ${QELERROR_TINYXML_SOURCE_DIR}/tinyxmlerror.cpp ${QELERROR_TINYXML_SOURCE_DIR}/tinyxmlparser.cpp)
  target_compile_definitions(qelerror_tinyxml PUBLIC TIXML_USE_STL)
  target_include_directories(qelerror_tinyxml SYSTEM PUBLIC ${QELERROR_TINYXML_SOURCE_DIR})
  target_compile_options(qelerror_tinyxml PRIVATE -w)
  qelerror_build_settings(qelerror_tinyxml NO_WARNINGS)
  add_library(qelerror::tinyxml ALIAS qelerror_tinyxml)
elseif(WIN32 AND CMAKE_CROSSCOMPILING AND NOT QELERROR_TINYXML_ROOT)
  message(FATAL_ERROR "A cross build for Windows needs TinyXML built for Windows. Run "
                      "scripts/build-windows.sh [PREFIX] for the whole build, or "
                      "scripts/build-tinyxml-windows.sh DIR and configure with -DQELERROR_TINYXML_ROOT=DIR.")
elseif(QELERROR_TINYXML_ROOT)
  add_library(qelerror::tinyxml STATIC IMPORTED)
  set_target_properties(qelerror::tinyxml PROPERTIES
    IMPORTED_LOCATION ${QELERROR_TINYXML_ROOT}/lib/libtinyxml.a
    INTERFACE_INCLUDE_DIRECTORIES ${QELERROR_TINYXML_ROOT}/include
    INTERFACE_COMPILE_DEFINITIONS TIXML_USE_STL)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
  add_library(qelerror::tinyxml INTERFACE IMPORTED)
  target_link_libraries(qelerror::tinyxml INTERFACE PkgConfig::TINYXML)
  target_compile_definitions(qelerror::tinyxml INTERFACE TIXML_USE_STL)
endif()

if(WIN32)
  set(QELERROR_PLATFORM_LIBS ole32)
else()
  find_package(Threads REQUIRED)
  set(QELERROR_PLATFORM_LIBS ${CMAKE_DL_LIBS} Threads::Threads)
endif()
