# Read by cpack as it makes each package (CPACK_PROJECT_CONFIG_FILE).

# Every file in the package is stamped with one time, so that two packages
# made of one commit are the same bytes: SOURCE_DATE_EPOCH when it is set,
# else the time of the changelog's latest entry, as Debian's own tools take it.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND dpkg-parsechangelog -l ${CPACK_SCOREKEEPER_CHANGELOG} -STimestamp
        OUTPUT_VARIABLE changelog_time OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
        message(WARNING "dpkg-parsechangelog (dpkg-dev) gave no time: the package's file times are the build's")
    else()
        set(ENV{SOURCE_DATE_EPOCH} ${changelog_time})
    endif()
endif()

# dpkg-shlibdeps works out the dependencies of the architecture dpkg names
# in DEB_HOST_ARCH; a cross build's is not this machine's.
if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
endif()
