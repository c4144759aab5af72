# Installs the header, the library, a CMake config package and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS qelerror EXPORT qelerrorTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET qelerr)
  # Exported as qelerror::qelerr, for projects that run the tool in their builds.
  install(TARGETS qelerr EXPORT qelerrorTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(NOT WIN32)
    install(FILES ${PROJECT_BINARY_DIR}/tools/qelerr/qelerr.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES tools/qelerr/completion/qelerr.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME qelerr)
  endif()
endif()
install(FILES include/qelerror.h include/qelerror.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  # For Microsoft's tool chain: the short-import library and the definitions it is made of.
  install(FILES ${QELERROR_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES src/qelerror/exports.def DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME qelerror.def)
endif()
install(EXPORT qelerrorTargets NAMESPACE qelerror::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qelerror)

configure_package_config_file(cmake/qelerrorConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/qelerrorConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qelerror)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/qelerrorConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qelerrorConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/qelerrorConfigVersion.cmake
              cmake/qelerrorCatalogue.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qelerror)

# The .pc file finds its prefix from where it lies, so that the package can move.
file(RELATIVE_PATH QELERROR_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QELERROR_PC_TO_PREFIX "${QELERROR_PC_TO_PREFIX}")  # "../..", not "../../"
configure_file(cmake/qelerror.pc.in ${CMAKE_CURRENT_BINARY_DIR}/qelerror.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qelerror.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The documentation: docs/ in the Windows SDK, the usual place elsewhere.
if(WIN32)
  set(QELERROR_DOC_DESTINATION docs)
else()
  set(QELERROR_DOC_DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(DIRECTORY docs/ DESTINATION ${QELERROR_DOC_DESTINATION})
install(FILES README.md DESTINATION ${QELERROR_DOC_DESTINATION})
