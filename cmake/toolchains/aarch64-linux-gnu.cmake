# Debian's aarch64-linux-gnu cross compilers, for 64-bit ARM.
set(SCOREKEEPER_TRIPLET aarch64-linux-gnu)
set(SCOREKEEPER_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
