# The HTTP client's reading of an answer over a real socket pair. The leak check needs the
# memory layer's test hooks.
if(WOM_TEST_HOOKS)
    wom_fuzz_target(http_response_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_response_fuzz.cpp
                    DEPS wom_net)
endif()
