# Microsoft's linker, and lld-link, refuse the GNU import library libqelerror.dll.a under
# their default /SAFESEH: a consumer compiled for Microsoft's ABI (MSVC, clang-cl, clang
# for a *-windows-msvc target) links the short-import library qelerror.lib instead.
if(MSVC OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
  get_filename_component(_qelerror_libdir "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
  get_target_property(_qelerror_configurations qelerror::qelerror IMPORTED_CONFIGURATIONS)
  # Per configuration only: a property without one would make CMake take the
  # configuration-less form, which has no location.
  foreach(_qelerror_configuration IN LISTS _qelerror_configurations)
    set_property(TARGET qelerror::qelerror PROPERTY
      IMPORTED_IMPLIB_${_qelerror_configuration} "${_qelerror_libdir}/qelerror.lib")
  endforeach()
  unset(_qelerror_libdir)
  unset(_qelerror_configurations)
  unset(_qelerror_configuration)
endif()
