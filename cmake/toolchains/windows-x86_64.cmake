# Debian's mingw-w64 cross compilers for 64-bit Windows, with the posix
# thread model, which GoogleTest needs (g++-mingw-w64-x86-64-posix). What
# they build runs under Wine, which CTest and the end-to-end tests put in
# front of every run: tests/windows/wine, in the prefix that WINEPREFIX
# names.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/target-root.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../tests/windows/wine)
