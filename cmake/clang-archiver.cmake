# clang's link-time-optimised objects are LLVM bitcode, which an archiver
# can index only with an LLVM as new as the compiler's. CMake takes the
# first llvm-ar it finds, which on Debian is the default LLVM's (the `llvm`
# package) whatever clang-N is in use: clang++-22 beside llvm 19 makes
# archives without an index, and the link fails. So, for clang, the
# archiver is checked, and where it is too old this picks LLVM N's own
# (llvm-N), else binutils' ar with clang's own linker plugin (which clang-N
# brings), else the build goes without link-time optimisation and says
# what to install. Sets SCOREKEEPER_IPO when it decided; else leaves it
# to CMake's own check.

# Makes the link-time-optimised archives with `archiver` and `indexer`,
# each given `options` first.
macro(scorekeeper_archive_with archiver indexer options)
    set(CMAKE_CXX_ARCHIVE_CREATE_IPO "\"${archiver}\" ${options} cr <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_CXX_ARCHIVE_APPEND_IPO "\"${archiver}\" ${options} r <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_CXX_ARCHIVE_FINISH_IPO "\"${indexer}\" ${options} <TARGET>")
    set(SCOREKEEPER_IPO YES)
endmacro()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    string(REGEX MATCH "^[0-9]+" clang_major "${CMAKE_CXX_COMPILER_VERSION}")
    execute_process(COMMAND "${CMAKE_CXX_COMPILER_AR}" --version OUTPUT_VARIABLE archiver_version ERROR_QUIET)
    string(REGEX MATCH "LLVM version ([0-9]+)" archiver_version "${archiver_version}")
    if(NOT archiver_version OR CMAKE_MATCH_1 LESS clang_major)
        # Debian's clang-N is /usr/lib/llvm-N/bin/clang; LLVM N's tools and
        # its linker plugin live beside it.
        file(REAL_PATH "${CMAKE_CXX_COMPILER}" llvm_root)
        string(REGEX REPLACE "/bin/[^/]+$" "" llvm_root "${llvm_root}")
        find_program(llvm_ar NAMES llvm-ar PATHS ${llvm_root}/bin NO_DEFAULT_PATH NO_CACHE)
        find_program(llvm_ranlib NAMES llvm-ranlib PATHS ${llvm_root}/bin NO_DEFAULT_PATH NO_CACHE)
        find_program(binutils_ar NAMES ar NO_CACHE)
        find_program(binutils_ranlib NAMES ranlib NO_CACHE)
        set(gold_plugin ${llvm_root}/lib/LLVMgold.so)
        if(llvm_ar AND llvm_ranlib)
            scorekeeper_archive_with("${llvm_ar}" "${llvm_ranlib}" "")
        elseif(binutils_ar AND binutils_ranlib AND EXISTS ${gold_plugin} AND NOT WASI)
            scorekeeper_archive_with("${binutils_ar}" "${binutils_ranlib}" "--plugin \"${gold_plugin}\"")
        else()
            set(SCOREKEEPER_IPO NO)
            message(NOTICE "-- Built without link-time optimisation: clang ${clang_major} needs the archiver "
                "of LLVM ${clang_major} for it (apt-get install llvm-${clang_major})")
        endif()
    endif()
endif()
