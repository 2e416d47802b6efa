# The client's handling of a service answer: header text, status, key offer, decipher,
# qv-zip, checks and the response document. The leak check needs the memory layer's test hooks.
if(WOM_TEST_HOOKS)
    wom_fuzz_target(svc_response_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/svc_response_fuzz.cpp
                    DEPS wom_protocol)
endif()
