# Our own targets get the warning set; third-party code keeps its defaults.
# CI builds with WOM_WERROR, so a warning fails the run instead of scrolling past.
option(WOM_WERROR "Treat warnings in our own targets as errors" OFF)
function(wom_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${WOM_WERROR}>:-Werror>)
endfunction()

# One library per area, named wom_<area>, with src/ as its include root.
function(wom_area_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src
                               ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    # The areas end up inside the module library, which shows the host one function only.
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
    if(WOM_TEST_HOOKS)
        target_compile_definitions(${name} PUBLIC WOM_TEST_HOOKS=1)
    endif()
    # The module calls the host's objects through the SDK's interfaces, and a host may make
    # them in C: an object without C++ type information, which UBSan's vptr check takes for a
    # bad one. The check stays on for the tree's own C++ objects outside the areas.
    if(WOM_SANITIZE)
        target_compile_options(${name} PRIVATE -fno-sanitize=vptr)
    endif()
    wom_warnings(${name})
endfunction()
