# The engine: one static library built from the per-folder parts. Every .cpp
# file below an area's folder is compiled into it (new files are picked up at
# the next build); an area may add a CMakeLists.txt of its own for anything
# else (generated sources, embedded data, extra libraries).

set(CORVANE_AREAS platform core frontend ui modules sampler scripting nodes dialogs docs editor project)

add_library(corvane_engine STATIC)

target_include_directories(corvane_engine PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(corvane_engine PUBLIC corvane_juce)

# JSON texts of neural-network models (platform/neural, ui/data).
find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(corvane_engine PUBLIC nlohmann_json::nlohmann_json)

# The linear-time regular expressions (Debian's libre2-dev).
find_package(PkgConfig REQUIRED)
pkg_check_modules(CORVANE_RE2 REQUIRED IMPORTED_TARGET re2)
target_link_libraries(corvane_engine PRIVATE PkgConfig::CORVANE_RE2)
# Web requests that another thread can end at once (core/files/CancellableWebStream).
pkg_check_modules(CORVANE_CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(corvane_engine PRIVATE PkgConfig::CORVANE_CURL)

target_compile_definitions(corvane_engine PUBLIC
    CORVANE_PRODUCT_NAME="Corvane"
    CORVANE_COMPANY_NAME="Velmora"
    CORVANE_VERSION_STRING="${CORVANE_VERSION}")

set(CORVANE_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# GCC's form of the shadowing warning; clang (the fuzz build) knows no such
# option and would say so for every file.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND CORVANE_WARNINGS -Wshadow=local)
endif()
target_compile_options(corvane_engine PRIVATE ${CORVANE_WARNINGS})

foreach(area IN LISTS CORVANE_AREAS)
    file(GLOB_RECURSE _area_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${area}/*.cpp")
    # The plug-in's entry point belongs to the plug-in target, not the engine.
    list(FILTER _area_sources EXCLUDE REGEX "/frontend/PluginEntry\\.cpp$")
    target_sources(corvane_engine PRIVATE ${_area_sources})
endforeach()

# Only the web-view layer's factory knows whether the real view is built (so
# the option changes one object file).
if(CORVANE_WEBKIT)
    set_source_files_properties("${PROJECT_SOURCE_DIR}/platform/webview/WebViewLayer.cpp"
        TARGET_DIRECTORY corvane_engine PROPERTIES COMPILE_DEFINITIONS CORVANE_WEBKIT=1)
endif()

# Called from the top level once JUCE's plug-in functions are known.
macro(corvane_add_area_subdirectories)
    foreach(area IN LISTS CORVANE_AREAS)
        if(EXISTS "${PROJECT_SOURCE_DIR}/${area}/CMakeLists.txt")
            add_subdirectory(${area})
        endif()
    endforeach()
endmacro()
