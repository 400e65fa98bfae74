# WebAssembly for WASI with Debian's clang and its wasm32 packages: the C
# library (wasi-libc), the compiler's runtime (libclang-rt-N-dev-wasm32)
# and libc++ (libc++-N-dev-wasm32), which the program takes headers from
# and the tests link. What it builds runs under node's WASI, which CTest
# and the end-to-end tests put in front of every run: tests/wasi/node.
#
# CMake knows WASI as a system from 3.27 on; before, it is Generic, and
# WASI is set here as the newer CMake sets it.
if(EXISTS ${CMAKE_ROOT}/Modules/Platform/WASI.cmake)
    set(CMAKE_SYSTEM_NAME WASI)
else()
    set(CMAKE_SYSTEM_NAME Generic)
endif()
set(WASI 1)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)

# Only the target's headers: Debian's clang would search the host's
# /usr/include after them, so a header that WASI lacks would silently come
# from Linux. libc++'s go first, as its headers wrap the C library's.
set(SCOREKEEPER_WASI_ROOT /usr/include/wasm32-wasi)
# The flag that drops the host's is the compiler's alone, so the link,
# which is given the compiler's flags too, is told not to mind it.
# WASI's libc++ is built without exceptions, which the program never
# uses, and the tests need not.
set(CMAKE_C_FLAGS_INIT -nostdlibinc)
set(CMAKE_CXX_FLAGS_INIT "-nostdlibinc -fno-exceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wno-unused-command-line-argument)
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${SCOREKEEPER_WASI_ROOT})
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${SCOREKEEPER_WASI_ROOT}/c++/v1 ${SCOREKEEPER_WASI_ROOT})

set(CMAKE_FIND_ROOT_PATH /usr/lib/wasm32-wasi ${SCOREKEEPER_WASI_ROOT})
include(${CMAKE_CURRENT_LIST_DIR}/target-root.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../tests/wasi/node)
