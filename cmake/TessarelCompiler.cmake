# Compiler launcher and warnings shared by every target.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# Extra flags for sanitizer and fuzzing builds: -DTESSAREL_SANITIZE=address,undefined
set(TESSAREL_SANITIZE "" CACHE STRING "Comma-separated sanitizers to build with")
if(TESSAREL_SANITIZE)
    add_compile_options(-fsanitize=${TESSAREL_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${TESSAREL_SANITIZE})
endif()

# libFuzzer targets in fuzz/ (clang only). Every object gets coverage instrumentation so the
# fuzzer sees into the instrument's code; only the fuzz executables link libFuzzer's main.
option(TESSAREL_FUZZ "Build the libFuzzer targets in fuzz/" OFF)
if(TESSAREL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TESSAREL_FUZZ needs clang (-fsanitize=fuzzer)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

add_library(tessarel_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(tessarel_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC 12 reports false dangling-pointer warnings from JUCE's own headers.
        target_compile_options(tessarel_warnings INTERFACE -Wno-dangling-pointer)
    endif()
endif()

# Our own files are held to JUCE's recommended warnings (with GCC, the compiler the instrument
# ships with; clang's list adds -Wconversion and friends, which the sanitizer trees leave out
# for now), and a call that the JUCE in use deprecates is an error in them, so a build against
# a newer JUCE shows at once what must be wrapped. Only our files: JUCE's module sources are
# compiled inside our targets too and keep to their own rules.
function(tessarel_own_sources)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS
            "$<TARGET_PROPERTY:juce_recommended_warning_flags,INTERFACE_COMPILE_OPTIONS>;-Werror=deprecated-declarations")
    elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -Werror=deprecated-declarations)
    endif()
endfunction()

# Headers parsed once for a whole target instead of once a file. The precompiled header is
# built with the target's options, and a header built under other warning options than the
# files that use it is refused (-Wpedantic changes what the compiler predefines), so a target
# that precompiles holds our own files only and takes their options target-wide.
function(tessarel_precompile target)
    target_precompile_headers(${target} PRIVATE ${ARGN})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE
            "$<TARGET_PROPERTY:juce_recommended_warning_flags,INTERFACE_COMPILE_OPTIONS>")
    endif()
endfunction()
