# The engine: one static library built from the per-folder parts. Each area's
# CMakeLists.txt adds its sources with target_sources(corvane_engine ...).

add_library(corvane_engine STATIC)

target_include_directories(corvane_engine PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(corvane_engine PUBLIC corvane_juce)

target_compile_definitions(corvane_engine PUBLIC
    CORVANE_PRODUCT_NAME="Corvane"
    CORVANE_COMPANY_NAME="Velmora"
    CORVANE_VERSION_STRING="${CORVANE_VERSION}")

set(CORVANE_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wshadow=local)

target_compile_options(corvane_engine PRIVATE ${CORVANE_WARNINGS})
