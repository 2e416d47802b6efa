# libFuzzer needs clang; without it the fuzz targets are skipped.
include(CheckCXXSourceCompiles)
set(WOM_HAVE_LIBFUZZER OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
    check_cxx_source_compiles(
        "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }"
        WOM_LIBFUZZER_WORKS)
    unset(CMAKE_REQUIRED_FLAGS)
    if(WOM_LIBFUZZER_WORKS)
        set(WOM_HAVE_LIBFUZZER ON)
    endif()
endif()
