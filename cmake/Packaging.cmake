# Packages made by cpack from the install. On Windows the SDK zip, one folder
# qelerror-VERSION-win32/ holding every component. Elsewhere the Debian packages, one
# per component (libqelerror1, libqelerror-dev, qelerr and their -dbgsym packages), and
# a .tar.gz of the whole install.
set(CPACK_PACKAGE_NAME qelerror)
set(CPACK_PACKAGE_VENDOR "qelerror")
# The maintainer of the packages, as the Debian changelog (cmake/debian/changelog) names it.
set(QELERROR_PACKAGE_MAINTAINER "qelerror developers <qelerror@example.org>" CACHE STRING
  "Maintainer named by the packages")
set(CPACK_PACKAGE_CONTACT "${QELERROR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
# Folders the install makes get the usual modes, whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(WIN32)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Error catalogue and component error tracking library")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME qelerror-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_PACKAGE_FILE_NAME qelerror-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackOptions.cmake)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SOURCE qelerror)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
  set(CPACK_COMPONENTS_ALL runtime development tool runtime-debug tool-debug)
  if(NOT TARGET qelerr)
    set(CPACK_COMPONENTS_ALL runtime development runtime-debug)
  endif()
  set(version ${PROJECT_VERSION})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libqelerror${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  # The shlibs file for packages built against it, and ldconfig run by dpkg's trigger.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The paragraph both library packages open their long description with.
  set(about "qelerror turns a module's numeric error code into a message and a suggestion
in several languages, read from XML description files, and keeps per-business
documents of the errors that components report.")
  set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "error catalogue and component error tracking library
${about}

This package holds the shared library.")
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libqelerror-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libqelerror${PROJECT_VERSION_MAJOR} (= ${version})")
  set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "error catalogue and tracking library - development files
${about}

This package holds the C and C++ headers, the link library, the pkg-config
file, the CMake package and the programming guides.")
  set(CPACK_DEBIAN_TOOL_PACKAGE_NAME qelerr)
  set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
  set(CPACK_COMPONENT_TOOL_DESCRIPTION "check, look up and translate qelerror description files
qelerr reads qelerror description files with the library's own loader: it
checks them as compilers report problems, looks codes up, lists and dumps
catalogues, and exports and imports gettext PO files for translators.")
  # Debian's debug-symbol packages: the files under /usr/lib/debug/.build-id.
  foreach(component RUNTIME TOOL)
    set(CPACK_DEBIAN_${component}-DEBUG_PACKAGE_NAME ${CPACK_DEBIAN_${component}_PACKAGE_NAME}-dbgsym)
    set(CPACK_DEBIAN_${component}-DEBUG_PACKAGE_SECTION debug)
    set(CPACK_DEBIAN_${component}-DEBUG_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_DEBIAN_${component}-DEBUG_PACKAGE_DEPENDS "${CPACK_DEBIAN_${component}_PACKAGE_NAME} (= ${version})")
    set(CPACK_COMPONENT_${component}-DEBUG_DESCRIPTION "debug symbols for ${CPACK_DEBIAN_${component}_PACKAGE_NAME}")
  endforeach()
  # ... marked and laid out as debhelper's are.
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/dbgsym_packages.cmake)
endif()
include(CPack)
