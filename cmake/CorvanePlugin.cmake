# corvane_add_plugin(<target> PRODUCT_NAME <name> PLUGIN_CODE <code>
#                    [BUNDLE_ID <id>] SOURCES <files...> [LIBS <libraries...>]
#                    [PROJECT_DATA <library>])
#
# One VST3 bundle of the plug-in: a stereo instrument with MIDI input by
# Velmora, JUCE's VST3 wrapper around the engine. The shared-code target
# compiles only the given sources (the plug-in entry); the JUCE modules and the
# engine come from the static libraries, so a second bundle costs one more
# wrapper and one more link, never a second engine. Extra libraries are linked
# after the engine and before the embedded project (PROJECT_DATA, by default
# corvane_project_data, the one with the maker's settings). The bundle stays
# inside the build folder. With CORVANE_WEBKIT it carries corvane-webview,
# the program of the real web view, beside its shared library.
function(corvane_add_plugin target)
    cmake_parse_arguments(ARG "" "PRODUCT_NAME;PLUGIN_CODE;BUNDLE_ID;PROJECT_DATA" "SOURCES;LIBS" ${ARGN})

    if(NOT ARG_PROJECT_DATA)
        set(ARG_PROJECT_DATA corvane_project_data)
    endif()

    set(_bundle_id)
    if(ARG_BUNDLE_ID)
        set(_bundle_id BUNDLE_ID ${ARG_BUNDLE_ID})
    endif()

    juce_add_plugin(${target}
        PRODUCT_NAME "${ARG_PRODUCT_NAME}"
        COMPANY_NAME "Velmora"
        ${_bundle_id}
        VERSION ${CORVANE_VERSION}
        FORMATS VST3
        IS_SYNTH TRUE
        NEEDS_MIDI_INPUT TRUE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        PLUGIN_MANUFACTURER_CODE Velm
        PLUGIN_CODE ${ARG_PLUGIN_CODE}
        VST3_CATEGORIES Instrument Synth
        COPY_PLUGIN_AFTER_BUILD FALSE)

    target_sources(${target} PRIVATE ${ARG_SOURCES})
    target_link_libraries(${target} PUBLIC corvane_engine ${ARG_LIBS} ${ARG_PROJECT_DATA})
    target_compile_options(${target} PRIVATE ${CORVANE_WARNINGS})

    # With the real web view, its program travels in the bundle next to the
    # plug-in's shared library, where the engine looks for it.
    # (A target of its own, so that a new build of the program alone reaches
    # the bundle too.)
    if(CORVANE_WEBKIT)
        add_custom_target(${target}_webview ALL
            COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:corvane-webview>" "$<TARGET_FILE_DIR:${target}_VST3>/corvane-webview"
            DEPENDS corvane-webview ${target}_VST3
            VERBATIM)
    endif()
endfunction()
