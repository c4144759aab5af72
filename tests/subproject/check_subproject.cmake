cmake_minimum_required(VERSION 3.22)
# Configures, builds and installs the parent project of this folder: the tree gives it
# only the library (no tool, tests or examples; see its CMakeLists.txt) and installs
# nothing. -DSOURCE_DIR=... -DPARENT_DIR=... -DWORK_DIR=... -DCC=... -DCXX=...
file(REMOVE_RECURSE ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/../packaging/run_command.cmake)

run(${CMAKE_COMMAND} -S ${PARENT_DIR} -B ${WORK_DIR}/build -DQELERROR_SOURCE_DIR=${SOURCE_DIR}
    -DCMAKE_INSTALL_PREFIX=${WORK_DIR}/prefix
    -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/parent_host)
run(${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${WORK_DIR}/prefix)
file(GLOB_RECURSE installed ${WORK_DIR}/prefix/*)
if(installed)
  message(FATAL_ERROR "a parent project's install installed:\n${installed}")
endif()
message(STATUS "built as a subproject: the library only, nothing installed")
