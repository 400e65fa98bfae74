# Cross compiling with Debian's cross toolchains (g++-<triplet>), for the
# target that SCOREKEEPER_TRIPLET and SCOREKEEPER_QEMU name; what they
# build runs under qemu-user, which CTest and the end-to-end tests put in
# front of every run. The target's C library is the cross toolchain's,
# in /usr/<triplet>.
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${SCOREKEEPER_TRIPLET})
set(CMAKE_C_COMPILER ${SCOREKEEPER_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${SCOREKEEPER_TRIPLET}-g++)
# dpkg's name for the target comes from the triplet (packaging/install.cmake).
set(CMAKE_LIBRARY_ARCHITECTURE ${SCOREKEEPER_TRIPLET})

set(CMAKE_FIND_ROOT_PATH /usr/${SCOREKEEPER_TRIPLET})
include(${CMAKE_CURRENT_LIST_DIR}/target-root.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR ${SCOREKEEPER_QEMU} -L /usr/${SCOREKEEPER_TRIPLET})
