# The XML parser against arbitrary bytes: every input must give a tree or a code, leak
# nothing and read nothing past its end. The leak check needs the memory layer's test hooks.
if(WOM_TEST_HOOKS)
    wom_fuzz_target(xml_parse_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/xml_parse_fuzz.cpp
                    DEPS wom_xml)
endif()
