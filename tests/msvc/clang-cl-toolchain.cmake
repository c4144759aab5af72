# Microsoft's ABI without Microsoft's tools: clang-cl and lld-link for
# i686-pc-windows-msvc. There are no Microsoft headers or libraries here, so CMake
# checks the compiler without linking, and a program links only what it names.
#   -DCLANG_CL= -DLLD_LINK= -DLLVM_LIB= (given on the command line)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(CMAKE_C_COMPILER ${CLANG_CL})
set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_LINKER ${LLD_LINK})
set(CMAKE_AR ${LLVM_LIB})
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# The manifest that CMake's Microsoft rules embed in each program.
find_program(CMAKE_MT NAMES llvm-mt llvm-mt-14 REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES llvm-rc llvm-rc-14 REQUIRED)
