# Debian's i686-linux-gnu cross compilers, for 32-bit x86: a 32-bit size_t,
# and int64_t aligned to 4.
set(SCOREKEEPER_TRIPLET i686-linux-gnu)
set(SCOREKEEPER_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
