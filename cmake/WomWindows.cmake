# A Windows tree (cmake/toolchain-mingw32.cmake or toolchain-mingw64.cmake): Win32 headers kept
# lean, the cross-built dependencies made in the build tree, and every test program run through
# wine with a prefix of its own inside the build tree.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)

# LibTomMath, GoogleTest and, for the test areas that serve HTTP in process, cpp-httplib for this
# target, made once per build tree.
set(_wom_httplib "")
if(NOT WOM_TEST_AREAS OR "protocol" IN_LIST WOM_TEST_AREAS OR "opaque" IN_LIST WOM_TEST_AREAS)
    set(_wom_httplib httplib)
endif()
if(NOT EXISTS ${WOM_WINDOWS_DEPS}/lib/libtommath.a OR NOT EXISTS ${WOM_WINDOWS_DEPS}/lib/libgtest.a
   OR (_wom_httplib AND NOT EXISTS ${WOM_WINDOWS_DEPS}/lib/pkgconfig/cpp-httplib.pc))
    message(STATUS "Cross-building the dependencies into ${WOM_WINDOWS_DEPS}")
    execute_process(
        COMMAND bash -c "set -euo pipefail; source \"$1/scripts/lib/windows-deps.sh\"; wom_windows_deps \"$1\" \"$2\" \"$3\" $4"
                _ ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${WOM_MINGW_TRIPLE} "${_wom_httplib}"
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
# A 64-bit program needs a 64-bit prefix, whatever wine would make by default.
set(_wom_wine_arch "")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_wom_wine_arch WINEARCH=win64)
endif()
if(NOT EXISTS ${WOM_WINE_PREFIX}/system.reg)
    message(STATUS "Making the wine prefix ${WOM_WINE_PREFIX}")
    execute_process(COMMAND env ${_wom_wine_arch} ${CMAKE_BINARY_DIR}/wine-run wineboot --init
                    OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE _wom_wineboot)
    execute_process(COMMAND env WINEPREFIX=${WOM_WINE_PREFIX} ${WOM_WINESERVER} -w)
    if(NOT EXISTS ${WOM_WINE_PREFIX}/system.reg)
        message(FATAL_ERROR "wineboot could not make ${WOM_WINE_PREFIX}")
    endif()
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# Release DLLs ship without their symbol tables, both widths alike.
string(APPEND CMAKE_SHARED_LINKER_FLAGS_RELEASE " -s")
string(APPEND CMAKE_MODULE_LINKER_FLAGS_RELEASE " -s")
