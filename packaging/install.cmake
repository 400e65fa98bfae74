# What `cmake --install` puts under the prefix, and the Debian package that
# `cpack -G DEB` makes of the same files under /usr.
include(GNUInstallDirs)

# The man page and the changelog go out compressed, as Debian installs
# them; gzip -n leaves out the name and time, so the bytes repeat. gzip is
# on every Debian system; without it the man page goes out as it is.
find_program(SCOREKEEPER_GZIP gzip)
set(man_page ${PROJECT_SOURCE_DIR}/scorekeeper.1)
set(changelog ${CMAKE_CURRENT_LIST_DIR}/changelog)
if(SCOREKEEPER_GZIP)
    set(compressed)
    foreach(source IN ITEMS ${man_page} ${changelog})
        get_filename_component(name ${source} NAME)
        set(plain ${PROJECT_BINARY_DIR}/packaging/${name})
        add_custom_command(OUTPUT ${plain}.gz
            COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
            COMMAND ${SCOREKEEPER_GZIP} -9nf ${plain}
            DEPENDS ${source}
            VERBATIM)
        list(APPEND compressed ${plain}.gz)
    endforeach()
    add_custom_target(compressed_docs ALL DEPENDS ${compressed})
    install(FILES ${PROJECT_BINARY_DIR}/packaging/scorekeeper.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
    install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(TARGETS scorekeeper RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The docs keep their place beside the README, so that its links hold.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/input.md ${PROJECT_SOURCE_DIR}/docs/performance.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# A tool for the console, not a game: section utils, program in /usr/bin.
set(CPACK_PACKAGE_NAME scorekeeper)
set(CPACK_PACKAGE_VENDOR "The scorekeeper developers")
set(CPACK_PACKAGE_CONTACT "scorekeeper developers <dev@scorekeeper.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console score keeper for card games")
set(CPACK_PACKAGE_DESCRIPTION "scorekeeper keeps the scores of a card game of three rounds on the
console. The players' names are typed on one line; each round takes one
line of whole-number scores, one per player in the order of the names;
the score table is shown before the first round and after the last.
It reads standard input one line per answer, so it works the same from a
terminal, a pipe, a socket or a file.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # scorekeeper_<version>_<architecture>.deb
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# The package is labelled with dpkg's name for the machine it was built
# for. CPack asks dpkg for this machine's; a cross build asks for its
# target's, by the toolchain's triplet.
if(CMAKE_CROSSCOMPILING)
    find_program(SCOREKEEPER_DPKG_ARCHITECTURE dpkg-architecture)
    if(SCOREKEEPER_DPKG_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE)
        execute_process(
            COMMAND ${SCOREKEEPER_DPKG_ARCHITECTURE} -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
            OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
        message(WARNING "No Debian architecture for ${CMAKE_LIBRARY_ARCHITECTURE}: a package would be labelled wrong")
    endif()
endif()
# What cpack itself does when it makes the package: the files' times, and
# the architecture that dpkg-shlibdeps works out the dependencies for.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-project.cmake)
set(CPACK_SCOREKEEPER_CHANGELOG ${changelog})
include(CPack)
