# 64-bit Windows with Debian's mingw-w64, for hosts that are 64-bit; the setup both widths share
# is cmake/mingw-cross.cmake.
#
#   cmake -S . -B build/windows64 --toolchain cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(WOM_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-cross.cmake)
