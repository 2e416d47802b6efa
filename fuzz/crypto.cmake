# The cipher library's parsers of outside data: containers of both suites and key blobs.

wom_fuzz_target(crypt_decipher_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/crypt_decipher_fuzz.cpp
                DEPS wom_crypto)
wom_fuzz_target(dh_import_key_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/dh_import_key_fuzz.cpp
                DEPS wom_crypto)
# Differential: the dedicated exponentiation for the group's prime against mp_exptmod.
wom_fuzz_target(p784_power_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/p784_power_fuzz.cpp
                DEPS wom_crypto)
