# One library per layer of source/, each allowed to include only the layers below it (and, for
# the JUCE modules, only what it needs). An include that goes the wrong way fails the build:
# every layer checks its own files before it compiles.
#
#   common     exact comparisons and other tiny helpers (headers only)
#   harmony    chords, voicing, the style table, the performer, the step clock (juce_core only)
#   sound      the sample library, its loader and the engine
#   processor  the instrument core, parameters, state, transport, capture, the plug-in adapter
#   editor     the window
#   plugin     the entry points that join processor and editor
#   host       the offline host that drives a processor as a DAW would
#   cli        tessarel-cli's commands
#
# The layers are object libraries: the framework's modules are compiled once, inside the
# plug-in's shared code (JUCE's own target, which the formats need), and every layer compiles
# with its include paths, definitions and flags, so an object built here is the same object
# the plug-in used to hold.
set(tessarel_juce_core juce_core)
set(tessarel_juce_audio ${tessarel_juce_core} juce_events juce_data_structures juce_audio_basics juce_audio_formats
    juce_audio_processors juce_audio_devices juce_audio_utils)
set(tessarel_juce_gui ${tessarel_juce_audio} juce_graphics juce_gui_basics juce_gui_extra)

function(tessarel_layer name)
    cmake_parse_arguments(LAYER "" "" "USES;JUCE" ${ARGN})
    set(dir ${PROJECT_SOURCE_DIR}/source/${name})
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
    # A program's main() is checked with its layer but compiled only into its program.
    set(checked ${sources} ${headers})
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    set(target tessarel_${name})
    if(sources)
        add_library(${target} OBJECT ${sources})
        target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Tessarel,INCLUDE_DIRECTORIES>)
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
tessarel_layer(harmony   USES common                                 JUCE ${tessarel_juce_core})
tessarel_layer(sound     USES common                                 JUCE ${tessarel_juce_audio})
tessarel_layer(processor USES common harmony sound                   JUCE ${tessarel_juce_audio})
tessarel_layer(editor    USES common harmony processor               JUCE ${tessarel_juce_gui})
tessarel_layer(plugin    USES common processor editor                JUCE ${tessarel_juce_gui})
tessarel_layer(host      USES common harmony sound processor         JUCE ${tessarel_juce_audio})
tessarel_layer(cli       USES common harmony sound processor editor host plugin JUCE ${tessarel_juce_gui})

# The plug-in's shared code holds the layers that ship; the offline host and the command
# line are added to whatever runs them.
target_sources(Tessarel PRIVATE
    $<TARGET_OBJECTS:tessarel_harmony> $<TARGET_OBJECTS:tessarel_sound> $<TARGET_OBJECTS:tessarel_processor>
    $<TARGET_OBJECTS:tessarel_editor> $<TARGET_OBJECTS:tessarel_plugin>)
