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

# The LLVM major version that `tool --version` reports, or nothing.
function(scorekeeper_llvm_major tool out)
    set(major)
    if(tool)
        execute_process(COMMAND ${tool} --version OUTPUT_VARIABLE text ERROR_QUIET)
        if(text MATCHES "LLVM version ([0-9]+)")
            set(major ${CMAKE_MATCH_1})
        endif()
    endif()
    set(${out} "${major}" PARENT_SCOPE)
endfunction()

# Makes the link-time-optimised archives of LANG with `archiver` and
# `indexer`, each given `options` first.
macro(scorekeeper_archive_with lang archiver indexer options)
    set(CMAKE_${lang}_ARCHIVE_CREATE_IPO "\"${archiver}\" ${options} cr <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND_IPO "\"${archiver}\" ${options} r <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_FINISH_IPO "\"${indexer}\" ${options} <TARGET>")
endmacro()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    string(REGEX MATCH "^[0-9]+" clang_major "${CMAKE_CXX_COMPILER_VERSION}")
    scorekeeper_llvm_major("${CMAKE_CXX_COMPILER_AR}" archiver_major)
    if(NOT archiver_major OR archiver_major LESS clang_major)
        # Debian's clang-N is /usr/lib/llvm-N/bin/clang; LLVM N's tools and
        # its linker plugin live beside it.
        file(REAL_PATH "${CMAKE_CXX_COMPILER}" compiler_path)
        get_filename_component(llvm_root "${compiler_path}" DIRECTORY)
        get_filename_component(llvm_root "${llvm_root}" DIRECTORY)
        find_program(llvm_ar NAMES llvm-ar PATHS ${llvm_root}/bin NO_DEFAULT_PATH NO_CACHE)
        find_program(llvm_ranlib NAMES llvm-ranlib PATHS ${llvm_root}/bin NO_DEFAULT_PATH NO_CACHE)
        find_program(binutils_ar NAMES ar NO_CACHE)
        find_program(binutils_ranlib NAMES ranlib NO_CACHE)
        set(gold_plugin ${llvm_root}/lib/LLVMgold.so)
        if(llvm_ar AND llvm_ranlib)
            scorekeeper_archive_with(CXX "${llvm_ar}" "${llvm_ranlib}" "")
            set(SCOREKEEPER_IPO YES)
        elseif(binutils_ar AND binutils_ranlib AND EXISTS ${gold_plugin} AND NOT WASI)
            scorekeeper_archive_with(CXX "${binutils_ar}" "${binutils_ranlib}" "--plugin \"${gold_plugin}\"")
            set(SCOREKEEPER_IPO YES)
        else()
            set(SCOREKEEPER_IPO NO)
            message(NOTICE "-- Built without link-time optimisation: clang ${clang_major} needs the archiver "
                "of LLVM ${clang_major} for it (apt-get install llvm-${clang_major})")
        endif()
    endif()
endif()
