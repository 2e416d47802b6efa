# 32-bit Windows with Debian's mingw-w64; the setup both widths share is cmake/mingw-cross.cmake.
#
#   cmake -S . -B build/windows --toolchain cmake/toolchain-mingw32.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(WOM_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-cross.cmake)
