# TinyXML 2.6.2 with STL support: Debian's package on Linux (through pkg-config), or
# a build of Debian's source package named by QELERROR_TINYXML_ROOT when cross-building.
if(QELERROR_TINYXML_ROOT)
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
  set(QELERROR_PLATFORM_LIBS ${CMAKE_DL_LIBS} pthread)
endif()
