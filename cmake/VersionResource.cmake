# Windows version information (VERSIONINFO) compiled into a DLL or a program from the
# project's version, so that Explorer's properties and installers can tell the build.
#
#   qelerror_version_resource(TARGET DESCRIPTION "text")
#
# CompanyName and LegalCopyright are the cache variables QELERROR_COMPANY_NAME and
# QELERROR_LEGAL_COPYRIGHT, for a product that ships the DLL under its own name.
set(QELERROR_COMPANY_NAME "qelerror developers" CACHE STRING "CompanyName of the DLL's and the tool's version information")
set(QELERROR_LEGAL_COPYRIGHT "Copyright (C) 2026 qelerror developers" CACHE STRING
  "LegalCopyright of the DLL's and the tool's version information")
function(qelerror_version_resource target)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(QELERROR_RC_FILE_TYPE VFT_APP)
    set(QELERROR_RC_FILE_NAME ${output_name}.exe)
  else()
    set(QELERROR_RC_FILE_TYPE VFT_DLL)
    set(QELERROR_RC_FILE_NAME ${output_name}.dll)
  endif()
  set(QELERROR_RC_INTERNAL_NAME ${output_name})
  set(QELERROR_RC_DESCRIPTION "${ARG_DESCRIPTION}")
  # Texts of a resource script: a double quote is written twice.
  string(REPLACE "\"" "\"\"" QELERROR_RC_COMPANY "${QELERROR_COMPANY_NAME}")
  string(REPLACE "\"" "\"\"" QELERROR_RC_COPYRIGHT "${QELERROR_LEGAL_COPYRIGHT}")
  set(resource ${PROJECT_BINARY_DIR}/version/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
endfunction()
