# The instrument: the plug-in's shared code (a static library of JUCE's modules and the
# layers in cmake/TessarelLayers.cmake), and the Standalone, VST3 and LV2 formats on top.
juce_add_plugin(Tessarel
    PRODUCT_NAME "Orevan Tessarel"
    COMPANY_NAME "Quorrin"
    VERSION 1.0.0
    PLUGIN_MANUFACTURER_CODE Qurr
    PLUGIN_CODE Tsrl
    FORMATS Standalone VST3 LV2
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    LV2URI "https://quorrin.audio/plugins/orevan-tessarel"
    VST3_CATEGORIES Instrument Piano)

set(TESSAREL_LV2_URI "https://quorrin.audio/plugins/orevan-tessarel")

# JUCE 8.0.12's VST3 wrapper compiles a file of the VST3 SDK that spells four-letter codes as
# multi-character constants ('CcnK'), which GCC and clang warn about by default. That target
# holds only JUCE's wrapper, never our code.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(Tessarel_VST3 PRIVATE -Wno-multichar)
endif()

target_include_directories(Tessarel PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/source)

target_compile_definitions(Tessarel PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_JACK=1
    JUCE_ALSA=1
    # Lets the command-line tool and the tests pump the message loop while the piano loads.
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # Debian's JUCE ignores the LV2URI argument and names the plug-in after the product.
    JucePlugin_LV2URI="${TESSAREL_LV2_URI}")

target_link_libraries(Tessarel
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_devices
        juce::juce_gui_basics
        tessarel_warnings
    PUBLIC
        juce::juce_recommended_config_flags)

if(TARGET PkgConfig::TESSAREL_VORBIS)
    target_link_libraries(Tessarel PUBLIC PkgConfig::TESSAREL_VORBIS PkgConfig::TESSAREL_FLAC)
endif()

include(TessarelEmbed)

# The recorded piano, compiled in. Files are handed over in byte order of their resource
# identifiers so the resource table lists them that way.
file(GLOB tessarel_piano_files CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/piano/*.ogg
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/piano/*.txt
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/piano/*.json)
if(tessarel_piano_files)
    list(SORT tessarel_piano_files COMPARE STRING)
    # The resource builder only looks at the list of names, so a recording rebuilt under
    # the same name would stay stale: any change to one makes CMake run again, which
    # renews that list and with it the compiled-in data.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tessarel_piano_files})
    tessarel_add_binary_data(TessarelPianoData
        NAMESPACE PianoData
        HEADER_NAME PianoData.h
        SOURCES ${tessarel_piano_files})
    set_target_properties(TessarelPianoData PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(Tessarel PUBLIC TessarelPianoData)
    target_compile_definitions(Tessarel PUBLIC TESSAREL_HAS_PIANO_DATA=1)
endif()

set_target_properties(Tessarel PROPERTIES POSITION_INDEPENDENT_CODE ON)

include(TessarelLayers)

# Under AddressSanitizer the window's pixel tests spend nearly all their time inside JUCE's
# software renderer and component code, some fifty times slower than in a release build.
# Those three modules are built there optimised and unchecked; our own code, and the rest of
# JUCE (files, XML, value trees, audio), stay instrumented. ThreadSanitizer needs every
# access it could miss a happens-before through, so its tree keeps everything instrumented.
if(TESSAREL_SANITIZE MATCHES "address" AND NOT TESSAREL_SANITIZE MATCHES "thread")
    foreach(module juce_graphics juce_gui_basics juce_gui_extra)
        file(GLOB module_sources ${tessarel_juce_modules}/${module}/${module}*.cpp)
        set_source_files_properties(${module_sources} PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all;-O2")
    endforeach()
endif()

# Anything else that runs the instrument's code (the command-line tool, tests, benchmarks)
# links the same static library and sees the same headers and definitions, without
# compiling JUCE's modules a second time; the offline host and the commands come as objects.
function(tessarel_link_core target)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:Tessarel,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:Tessarel,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE Tessarel tessarel_warnings)
    foreach(layer host cli)
        get_target_property(type tessarel_${layer} TYPE)
        if(type STREQUAL "OBJECT_LIBRARY")
            target_sources(${target} PRIVATE $<TARGET_OBJECTS:tessarel_${layer}>)
        endif()
    endforeach()
    # The synthetic piano and other test-only code, for what is not the instrument itself.
    if(ARGV1 STREQUAL "TESTING")
        target_sources(${target} PRIVATE $<TARGET_OBJECTS:tessarel_testing>)
    endif()
    get_target_property(own ${target} SOURCES)
    list(FILTER own EXCLUDE REGEX "^\\$<")
    tessarel_own_sources(${own})
endfunction()

# The command line's arguments are read by CLI11 (header-only).
find_package(CLI11 CONFIG REQUIRED)
target_link_libraries(tessarel_cli PRIVATE CLI11::CLI11)

add_executable(tessarel-cli ${CMAKE_CURRENT_SOURCE_DIR}/source/cli/main.cpp)
tessarel_link_core(tessarel-cli)
target_link_libraries(tessarel-cli PRIVATE CLI11::CLI11)
