# Debian's s390x-linux-gnu cross compilers, for IBM Z: big-endian, 64-bit.
set(SCOREKEEPER_TRIPLET s390x-linux-gnu)
set(SCOREKEEPER_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
