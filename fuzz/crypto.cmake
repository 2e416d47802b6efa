# The cipher library's parsers of outside data: containers of both suites and key blobs.
#
# The fuzz targets get their own build of the library with coverage instrumentation; linked
# against the plain wom_crypto the fuzzer would see only its own entry file.
get_target_property(_wom_crypto_sources wom_crypto SOURCES)
add_library(wom_crypto_fuzzing STATIC ${_wom_crypto_sources})
target_include_directories(wom_crypto_fuzzing PUBLIC ${PROJECT_SOURCE_DIR}/src
                           ${PROJECT_BINARY_DIR}/generated)
target_link_libraries(wom_crypto_fuzzing PUBLIC wom_platform PkgConfig::TOMMATH)
target_compile_options(wom_crypto_fuzzing PRIVATE -fsanitize=fuzzer-no-link)
wom_warnings(wom_crypto_fuzzing)

wom_fuzz_target(crypt_decipher_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/crypt_decipher_fuzz.cpp
                DEPS wom_crypto_fuzzing)
wom_fuzz_target(dh_import_key_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/dh_import_key_fuzz.cpp
                DEPS wom_crypto_fuzzing)
