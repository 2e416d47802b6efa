# The 32-bit Windows tree (cmake/toolchain-mingw32.cmake): Win32 headers kept lean, the
# cross-built dependencies made in the build tree, and every test program run through wine
# with a prefix of its own inside the build tree.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)

# LibTomMath, cpp-httplib and GoogleTest for this target, made once per build tree.
if(NOT EXISTS ${WOM_WINDOWS_DEPS}/lib/libtommath.a OR NOT EXISTS ${WOM_WINDOWS_DEPS}/lib/libgtest.a
   OR NOT EXISTS ${WOM_WINDOWS_DEPS}/lib/pkgconfig/cpp-httplib.pc)
    message(STATUS "Cross-building the dependencies into ${WOM_WINDOWS_DEPS}")
    execute_process(
        COMMAND bash -c "set -euo pipefail; source \"$1/scripts/lib/windows-deps.sh\"; wom_windows_deps \"$1\" \"$2\""
                _ ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}
        RESULT_VARIABLE _wom_deps_result)
    if(NOT _wom_deps_result EQUAL 0)
        message(FATAL_ERROR "The Windows dependencies could not be built")
    endif()
endif()
list(APPEND CMAKE_PREFIX_PATH ${WOM_WINDOWS_DEPS})

# wine, its prefix made now so that tests starting side by side do not race to create it.
find_program(WOM_WINE wine REQUIRED)
find_program(WOM_WINESERVER wineserver PATHS /usr/lib/wine REQUIRED)
set(WOM_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE @ONLY)
if(NOT EXISTS ${WOM_WINE_PREFIX}/system.reg)
    message(STATUS "Making the wine prefix ${WOM_WINE_PREFIX}")
    execute_process(COMMAND ${CMAKE_BINARY_DIR}/wine-run wineboot --init
                    OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE _wom_wineboot)
    execute_process(COMMAND env WINEPREFIX=${WOM_WINE_PREFIX} ${WOM_WINESERVER} -w)
    if(NOT EXISTS ${WOM_WINE_PREFIX}/system.reg)
        message(FATAL_ERROR "wineboot could not make ${WOM_WINE_PREFIX}")
    endif()
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

