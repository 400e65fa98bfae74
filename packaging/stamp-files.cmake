# Run by cpack before it makes an archive (CPACK_PRE_BUILD_SCRIPTS): every
# file and directory it will hold takes the time SOURCE_DATE_EPOCH says,
# which cpack-project.cmake has set from the changelog unless it was set.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    return()
endif()
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
if(entries)
    execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH} ${entries} COMMAND_ERROR_IS_FATAL ANY)
endif()
