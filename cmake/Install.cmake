# Installs the library, its headers, a CMake config package, a pkg-config file, the tool
# and the documentation, in components that become the packages:
#   runtime        the shared library (Debian: libqelerror1)
#   development    headers, the link library, the .pc and CMake files (libqelerror-dev)
#   tool           qelerr with its manual page and completion (qelerr)
#   runtime-debug, tool-debug  their debugging information (the -dbgsym packages)
include(CMakePackageConfigHelpers)
include(cmake/DebugInfo.cmake)
# What is installed without a component (CMake helpers, say) goes with the headers.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME development)

# qelerror_gzip(TARGET INPUT OUTPUT): OUTPUT made of INPUT by TARGET (part of "all"),
# compressed without a time stamp, as Debian installs manual pages and changelogs.
function(qelerror_gzip target input output)
  find_program(QELERROR_GZIP gzip REQUIRED)
  get_filename_component(output_dir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
    COMMAND ${QELERROR_GZIP} -9n -c ${input} > ${output}
    DEPENDS ${input})
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

install(TARGETS qelerror EXPORT qelerrorTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
if(WIN32)
  qelerror_install_stripped(qelerror DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime DEBUG_COMPONENT runtime-debug)
else()
  qelerror_install_stripped(qelerror DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime DEBUG_COMPONENT runtime-debug)
endif()
if(TARGET qelerr)
  # Exported as qelerror::qelerr, for projects that run the tool in their builds; its
  # own export file comes with the tool.
  install(TARGETS qelerr EXPORT qelerrorToolTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  qelerror_install_stripped(qelerr DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool DEBUG_COMPONENT tool-debug)
  install(EXPORT qelerrorToolTargets NAMESPACE qelerror::
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qelerror COMPONENT tool)
  if(NOT WIN32)
    # Manual pages are installed compressed, without a time stamp.
    set(QELERROR_MANUAL_GZ ${PROJECT_BINARY_DIR}/packaging/qelerr.1.gz)
    qelerror_gzip(qelerr_manual_gz ${PROJECT_BINARY_DIR}/tools/qelerr/qelerr.1 ${QELERROR_MANUAL_GZ})
    add_dependencies(qelerr_manual_gz qelerr_manual)
    install(FILES ${QELERROR_MANUAL_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
    # Data, not a program: 0644 whatever the source file's mode.
    install(FILES tools/qelerr/completion/qelerr.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME qelerr PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ COMPONENT tool)
  endif()
endif()
install(FILES include/qelerror.h include/qelerror.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
if(WIN32)
  # For Microsoft's tool chain: the short-import library and the definitions it is made of.
  install(FILES ${QELERROR_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  install(FILES src/qelerror/exports.def DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME qelerror.def COMPONENT development)
  install(FILES cmake/qelerrorImportLibrary.cmake DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qelerror
    COMPONENT development)
endif()
install(EXPORT qelerrorTargets NAMESPACE qelerror::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qelerror COMPONENT development)

configure_package_config_file(cmake/qelerrorConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/qelerrorConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qelerror)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/qelerrorConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qelerrorConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/qelerrorConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qelerror COMPONENT development)
# The CMake functions come with the CMake package: they run the tool, which its own
# package brings (and say so when it is not there).
install(FILES cmake/qelerrorCatalogue.cmake cmake/qelerrorHeader.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qelerror COMPONENT development)

# The .pc file: with the system's own paths when installed under /usr (the Debian
# packages), so that pkg-config adds no include option; elsewhere it finds its prefix
# from where it lies, so that an installed tree can move.
file(RELATIVE_PATH QELERROR_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QELERROR_PC_TO_PREFIX "${QELERROR_PC_TO_PREFIX}")  # "../..", not "../../"
set(QELERROR_PC_PREFIX "\${pcfiledir}/${QELERROR_PC_TO_PREFIX}")
configure_file(cmake/qelerror.pc.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/relocatable/qelerror.pc @ONLY)
set(QELERROR_PC_PREFIX /usr)
configure_file(cmake/qelerror.pc.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/system/qelerror.pc @ONLY)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(form system)
  else()
    set(form relocatable)
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\" TYPE FILE
    FILES \"${CMAKE_CURRENT_BINARY_DIR}/packaging/\${form}/qelerror.pc\")"
  COMPONENT development)

if(WIN32)
  # The SDK: a quick start at its top, the example projects for both tool chains, and
  # the guides for programmers and description-file authors.
  configure_file(cmake/sdk/README-windows.txt.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/README-windows.txt @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/README-windows.txt DESTINATION . COMPONENT development)
  # The copyright and licence notices: the project's, and those of what the DLL and the
  # tool link statically.
  include(cmake/Notices.cmake)
  qelerror_static_notices(${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright.txt)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright.txt DESTINATION . COMPONENT runtime)
  install(DIRECTORY examples/windows/ DESTINATION examples COMPONENT development)
  install(DIRECTORY examples/catalogue DESTINATION examples COMPONENT development)
  install(FILES docs/programming-guide.md docs/description-files.md docs/image-format.md DESTINATION docs
          COMPONENT development)
else()
  # Each Debian package carries its copyright file and the changelog; the guides go with
  # the development package.
  set(QELERROR_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
  qelerror_gzip(qelerror_changelog_gz ${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${QELERROR_CHANGELOG_GZ})
  set(QELERROR_DEBIAN_PACKAGES runtime libqelerror1 development libqelerror-dev)
  if(TARGET qelerr)
    list(APPEND QELERROR_DEBIAN_PACKAGES tool qelerr)
  endif()
  while(QELERROR_DEBIAN_PACKAGES)
    list(POP_FRONT QELERROR_DEBIAN_PACKAGES component package)
    install(FILES cmake/debian/copyright ${QELERROR_CHANGELOG_GZ}
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  endwhile()
  install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libqelerror-dev COMPONENT development)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libqelerror-dev COMPONENT development)
endif()
