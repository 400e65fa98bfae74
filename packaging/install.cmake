# What `cmake --install` puts under the prefix, and the package that
# `cpack` makes of it: on Windows a zip of scorekeeper.exe, the README, the
# licence and the docs the README links to; elsewhere the usual tree, and
# the Debian package that `cpack -G DEB` makes of the same files under /usr.
# Every file of a package is stamped with one time (cpack-project.cmake).
if(WIN32)
    set(program_dir .)
    set(doc_dir .)
    set(licence ${PROJECT_SOURCE_DIR}/LICENSE)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME scorekeeper-${PROJECT_VERSION}-windows-x86_64)
else()
    include(GNUInstallDirs)
    set(program_dir ${CMAKE_INSTALL_BINDIR})
    set(doc_dir ${CMAKE_INSTALL_DOCDIR})
    set(licence ${CMAKE_CURRENT_LIST_DIR}/copyright)
    # The man page and the changelog go out compressed, as Debian installs
    # them; gzip -n leaves out the name and time, so the bytes repeat. gzip
    # is on every Debian system; without it they go out as they are.
    find_program(SCOREKEEPER_GZIP gzip)
    set(man_page ${PROJECT_SOURCE_DIR}/scorekeeper.1)
    set(changelog ${CMAKE_CURRENT_LIST_DIR}/changelog)
    if(SCOREKEEPER_GZIP)
        foreach(file IN ITEMS man_page changelog)
            get_filename_component(name ${${file}} NAME)
            set(plain ${PROJECT_BINARY_DIR}/packaging/${name})
            add_custom_command(OUTPUT ${plain}.gz
                COMMAND ${CMAKE_COMMAND} -E copy ${${file}} ${plain}
                COMMAND ${SCOREKEEPER_GZIP} -9nf ${plain}
                DEPENDS ${${file}}
                VERBATIM)
            set(${file} ${plain}.gz)
        endforeach()
        add_custom_target(compressed_docs ALL DEPENDS ${man_page} ${changelog})
    endif()
    install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${changelog} DESTINATION ${doc_dir})
endif()
install(TARGETS scorekeeper RUNTIME DESTINATION ${program_dir})
# The docs keep their place beside the README, so that its links hold.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${licence} DESTINATION ${doc_dir})
# Normalised, as CMake 3.31 asks (docs on Windows, not ./docs).
cmake_path(SET docs_dir NORMALIZE ${doc_dir}/docs)
install(FILES ${PROJECT_SOURCE_DIR}/docs/input.md ${PROJECT_SOURCE_DIR}/docs/performance.md
    DESTINATION ${docs_dir})

# A tool for the console, not a game: section utils, program in /usr/bin
# (cpack puts a Debian package's files under /usr).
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
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The package is labelled with dpkg's name for the machine it was built
# for. CPack asks dpkg for this machine's; a cross build asks for its
# target's, by the toolchain's triplet.
if(CMAKE_CROSSCOMPILING AND NOT WIN32)
    execute_process(COMMAND dpkg-architecture -t "${CMAKE_LIBRARY_ARCHITECTURE}" -qDEB_HOST_ARCH
        OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
        message(WARNING "No Debian architecture for ${CMAKE_LIBRARY_ARCHITECTURE}: a package would be labelled wrong")
    endif()
endif()
# What cpack itself does when it makes the package: the files' times, and
# the architecture that dpkg-shlibdeps works out the dependencies for.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-project.cmake)
set(CPACK_SCOREKEEPER_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/changelog)
include(CPack)
