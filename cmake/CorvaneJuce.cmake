# The JUCE modules, compiled once into one static library that the engine,
# the plug-in, the tools and the tests share. The module targets are linked
# PRIVATE (so their sources are compiled here and nowhere else); their include
# directories and compile definitions are re-exported to every consumer.

set(CORVANE_JUCE_MODULES
    juce_core
    juce_events
    juce_data_structures
    juce_graphics
    juce_gui_basics
    juce_gui_extra
    juce_audio_basics
    juce_audio_formats
    juce_audio_processors
    juce_audio_devices
    juce_audio_utils
    juce_dsp
    juce_cryptography
    juce_opengl
    juce_osc)

add_library(corvane_juce STATIC)

set(_corvane_juce_targets)
foreach(module IN LISTS CORVANE_JUCE_MODULES)
    list(APPEND _corvane_juce_targets juce::${module})
endforeach()

target_link_libraries(corvane_juce PRIVATE ${_corvane_juce_targets})

# One set of JUCE options for every target that sees JUCE headers; the wrapper
# and the module code must agree on them.
set(CORVANE_JUCE_OPTIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_JACK=0
    JUCE_ALSA=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

target_compile_definitions(corvane_juce
    PUBLIC ${CORVANE_JUCE_OPTIONS}
    INTERFACE $<TARGET_PROPERTY:corvane_juce,COMPILE_DEFINITIONS>)
target_include_directories(corvane_juce
    INTERFACE $<TARGET_PROPERTY:corvane_juce,INCLUDE_DIRECTORIES>)

# Debian's JUCE does not carry the sources of these libraries: link the system ones.
pkg_check_modules(CORVANE_JUCE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    flac vorbisenc vorbisfile vorbis ogg zlib libpng libjpeg freetype2 fontconfig alsa libcurl gl)

find_package(Threads REQUIRED)

target_link_libraries(corvane_juce PUBLIC PkgConfig::CORVANE_JUCE_SYSTEM_LIBS
    Threads::Threads ${CMAKE_DL_LIBS} rt)

# JUCE's code is not ours: keep its warnings out of our build output.
target_compile_options(corvane_juce PRIVATE -w)

# JUCE's FLAC reader left-shifts negative samples; that is its own (harmless)
# undefined behaviour, which would abort every FLAC decode in sanitizer builds.
if(CORVANE_SANITIZE OR CORVANE_FUZZ)
    target_compile_options(corvane_juce PRIVATE -fno-sanitize=shift-base)
    # JUCE's GIF reader indexes its code table with -2 while it decodes the
    # X11 dragging-hand cursor (its own image, on every first use of that
    # cursor): keep the bounds check out of JUCE's graphics module.
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp"
        TARGET_DIRECTORY corvane_juce PROPERTIES COMPILE_OPTIONS "-fno-sanitize=bounds")
endif()
