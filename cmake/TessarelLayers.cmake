# One library per layer of source/, each allowed to include only the layers below it (and, for
# the JUCE modules, only what it needs). An include that goes the wrong way fails the build:
# every layer checks its own files before it compiles.
#
#   common     exact comparisons and other tiny helpers (headers only)
#   harmony    chords, voicing, the style table, the performer, the step clock (juce_core only)
#   sound      the sample library, its loader and the engine
#   instrument the plain instrument: the block pipeline, the keyboard, pedals, capture and
#              transport, the parameter table (juce_core and juce_audio_basics only)
#   processor  the plug-in adapter: parameter binding, state format, loader thread
#   editor     the window
#   plugin     the entry points that join processor and editor
#   host       the offline host that drives a processor as a DAW would
#   cli        tessarel-cli's commands
#   testing    what only tests, benchmarks and fuzzers use (the synthetic piano)
#   standalone the standalone application's own parts: its audio device watchdog, and its
#              application (main.cpp, compiled only into the standalone program)
#
# The plain layers (harmony, sound, instrument, testing) compile against a modules folder
# that holds only the JUCE modules they and the layers they use may include, so a header that
# brings in more, directly or through any other header, does not compile.
#
# The layers are object libraries: the framework's modules are compiled once, inside the
# plug-in's shared code (JUCE's own target, which the formats need), and every layer compiles
# with its include paths, definitions and flags, so an object built here is the same object
# the plug-in used to hold.
set(tessarel_juce_core juce_core)
set(tessarel_juce_plain ${tessarel_juce_core} juce_audio_basics)
set(tessarel_juce_sound ${tessarel_juce_plain} juce_audio_formats)
set(tessarel_juce_audio ${tessarel_juce_core} juce_events juce_data_structures juce_audio_basics juce_audio_formats
    juce_audio_processors juce_audio_devices juce_audio_utils)
set(tessarel_juce_gui ${tessarel_juce_audio} juce_graphics juce_gui_basics juce_gui_extra)

# Where the JUCE modules are, one folder each.
get_target_property(tessarel_juce_modules juce::juce_core INTERFACE_JUCE_MODULE_PATH)
if(NOT tessarel_juce_modules)
    get_target_property(tessarel_juce_modules juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
    list(GET tessarel_juce_modules 0 tessarel_juce_modules)
endif()

function(tessarel_layer name)
    cmake_parse_arguments(LAYER "" "" "USES;JUCE" ${ARGN})
    set(dir ${PROJECT_SOURCE_DIR}/source/${name})
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
    # A program's main() is checked with its layer but compiled only into its program.
    set(checked ${sources} ${headers})
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    set(target tessarel_${name})
    # The JUCE modules the layer may reach: its own, and those of the layers it uses, whose
    # headers it includes.
    set(reachable ${LAYER_JUCE})
    foreach(lower IN LISTS LAYER_USES)
        list(APPEND reachable ${tessarel_layer_juce_${lower}})
    endforeach()
    list(REMOVE_DUPLICATES reachable)
    set(tessarel_layer_juce_${name} ${reachable} PARENT_SCOPE)
    set(includes $<TARGET_PROPERTY:Tessarel,INCLUDE_DIRECTORIES>)
    if(NOT "juce_audio_processors" IN_LIST reachable)
        set(modules ${CMAKE_BINARY_DIR}/layers/juce-${name})
        file(MAKE_DIRECTORY ${modules})
        foreach(module IN LISTS reachable)
            file(CREATE_LINK ${tessarel_juce_modules}/${module} ${modules}/${module} SYMBOLIC)
        endforeach()
        set(includes ${modules} "$<FILTER:${includes},EXCLUDE,^${tessarel_juce_modules}(/?$|/juce_audio_processors/)>")
    endif()

    if(sources)
        add_library(${target} OBJECT ${sources})
        target_include_directories(${target} PRIVATE ${includes})
        target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Tessarel,COMPILE_DEFINITIONS>)
        target_link_libraries(${target} PRIVATE juce::juce_recommended_config_flags tessarel_warnings)
        set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                                                   VISIBILITY_INLINES_HIDDEN ON)
        tessarel_own_sources(${sources})
    else()
        add_library(${target} INTERFACE)
    endif()

    set(stamp ${CMAKE_BINARY_DIR}/layers/${name}.checked)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DLAYER=${name} "-DUSES=${LAYER_USES};${name}" "-DJUCE=${LAYER_JUCE}"
                "-DFILES=${checked}" -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
        DEPENDS ${checked} ${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
        COMMENT "Checking the includes of the ${name} layer"
        VERBATIM)
    add_custom_target(${target}_includes DEPENDS ${stamp})
    add_dependencies(${target} ${target}_includes)
    foreach(lower IN LISTS LAYER_USES)
        if(TARGET tessarel_${lower})
            add_dependencies(${target} tessarel_${lower})
        endif()
    endforeach()
endfunction()

tessarel_layer(common)
tessarel_layer(harmony    USES common                                JUCE ${tessarel_juce_core})
tessarel_layer(sound      USES common                                JUCE ${tessarel_juce_sound})
tessarel_layer(instrument USES common harmony sound                  JUCE ${tessarel_juce_plain})
tessarel_layer(processor  USES common harmony sound instrument       JUCE ${tessarel_juce_audio})
tessarel_layer(editor     USES common harmony instrument processor   JUCE ${tessarel_juce_gui})
tessarel_layer(plugin     USES common instrument processor editor    JUCE ${tessarel_juce_gui})
tessarel_layer(host       USES common harmony sound instrument processor JUCE ${tessarel_juce_audio})
tessarel_layer(cli        USES common harmony sound instrument processor editor host plugin JUCE ${tessarel_juce_gui})
tessarel_layer(testing    USES common sound                          JUCE ${tessarel_juce_sound})
tessarel_layer(standalone USES common                                JUCE ${tessarel_juce_gui} juce_audio_plugin_client)

# The plug-in's shared code holds the layers that ship; the offline host and the command
# line are added to whatever runs them.
target_sources(Tessarel PRIVATE
    $<TARGET_OBJECTS:tessarel_harmony> $<TARGET_OBJECTS:tessarel_sound> $<TARGET_OBJECTS:tessarel_instrument>
    $<TARGET_OBJECTS:tessarel_processor>
    $<TARGET_OBJECTS:tessarel_editor> $<TARGET_OBJECTS:tessarel_plugin> $<TARGET_OBJECTS:tessarel_standalone>)

# The standalone program is the framework's plug-in window in an application of our own, which
# watches over the audio device.
target_sources(Tessarel_Standalone PRIVATE ${PROJECT_SOURCE_DIR}/source/standalone/main.cpp)
target_compile_definitions(Tessarel_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
tessarel_own_sources(${PROJECT_SOURCE_DIR}/source/standalone/main.cpp)
