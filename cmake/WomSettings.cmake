# Values shared with the service. They live here and in the generated header only.
set(WOM_DEFAULT_SERVICE_HOST "vrsp.murlowick.example" CACHE STRING "Default service host")
set(WOM_QVCRYPT2_MASTER_KEY_HEX "1670E9CC7CEAD96AD73737E7A8240D3B" CACHE STRING
    "qv-crypt-2 master key, 16 bytes in hex")
set(WOM_DH_GENERATOR 3 CACHE STRING "Key-agreement generator g")
string(REPEAT "F" 190 _wom_p_head)
set(WOM_DH_PRIME_HEX "${_wom_p_head}EDA043" CACHE STRING
    "Key-agreement prime p, 98 bytes in hex (2^784 - 1204157)")

configure_file(${PROJECT_SOURCE_DIR}/cmake/wom_settings.h.in
               ${PROJECT_BINARY_DIR}/generated/wom_settings.h @ONLY)
