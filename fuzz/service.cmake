# The reference service's handling of one request, over a store in memory. The leak check needs
# the memory layer's test hooks.
if(WOM_TEST_HOOKS AND TARGET wom_service_core)
    wom_fuzz_target(service_handle_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_handle_fuzz.cpp
                    DEPS wom_service_core)
endif()
