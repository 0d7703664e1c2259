# JUCE comes from the installed Debian package (juce-modules-source, 7.0.5) unless a
# checkout is named with -DTESSAREL_JUCE_DIR=..., which is how a Windows or JUCE 8 build runs.
if(TESSAREL_JUCE_DIR)
    add_subdirectory(${TESSAREL_JUCE_DIR} ${CMAKE_BINARY_DIR}/juce EXCLUDE_FROM_ALL)
    set(TESSAREL_SYSTEM_JUCE OFF)
    file(STRINGS ${TESSAREL_JUCE_DIR}/modules/juce_core/juce_core.h tessarel_juce_version REGEX "^ *version:")
    string(REGEX REPLACE "^ *version: *([0-9]+).*" "\\1" TESSAREL_JUCE_MAJOR "${tessarel_juce_version}")
else()
    find_package(JUCE CONFIG REQUIRED)
    set(TESSAREL_SYSTEM_JUCE ON)
    string(REGEX REPLACE "^([0-9]+).*" "\\1" TESSAREL_JUCE_MAJOR "${JUCE_VERSION}")
endif()

# Debian's JUCE package leaves out the codecs that JUCE normally bundles, so the Ogg Vorbis
# reader needs the system libraries.
if(TESSAREL_SYSTEM_JUCE AND UNIX AND NOT APPLE)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(TESSAREL_VORBIS REQUIRED IMPORTED_TARGET vorbisfile vorbisenc vorbis ogg)
    pkg_check_modules(TESSAREL_FLAC REQUIRED IMPORTED_TARGET flac)
endif()
