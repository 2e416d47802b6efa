# What both Windows toolchain files share, for the WOM_MINGW_TRIPLE they set: Debian's
# mingw-w64 with the posix thread model (so std::thread and friends work), the cross-built
# dependencies inside the build tree, and static run-times. Test programs run through wine; see
# cmake/WomWindows.cmake for the rest of the setup.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${WOM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WOM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${WOM_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${WOM_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${WOM_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# The cross-built dependencies (LibTomMath, GoogleTest) live inside the build tree.
set(WOM_WINDOWS_DEPS ${CMAKE_BINARY_DIR}/deps/prefix CACHE PATH
    "Where the cross-built dependencies are installed")
set(CMAKE_FIND_ROOT_PATH /usr/${WOM_MINGW_TRIPLE} ${WOM_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${WOM_WINDOWS_DEPS}/lib/pkgconfig:/usr/${WOM_MINGW_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# zlib comes as a static archive too; nothing but system DLLs is to sit beside ours.
set(ZLIB_USE_STATIC_LIBS ON)

# No C++ run-time, libgcc or winpthread DLL beside the module or the tests.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
