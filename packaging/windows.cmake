# What `cmake --install` puts under the prefix on Windows, and the zip that
# `cpack` makes of it: scorekeeper.exe, the README, the licence and the
# docs the README links to, with every file stamped with one time, as the
# Debian package is.
install(TARGETS scorekeeper RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
# The docs keep their place beside the README, so that its links hold.
install(FILES ${PROJECT_SOURCE_DIR}/docs/input.md ${PROJECT_SOURCE_DIR}/docs/performance.md DESTINATION docs)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME scorekeeper)
set(CPACK_PACKAGE_FILE_NAME scorekeeper-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_STRIP_FILES ON)
# cpack stamps every file with SOURCE_DATE_EPOCH, which
# cpack-project.cmake sets from the changelog's latest entry unless it is
# set already.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-project.cmake)
set(CPACK_SCOREKEEPER_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/changelog)
include(CPack)
