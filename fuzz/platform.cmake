# The registry file's parser (the POSIX registry seam) against arbitrary text; it reads the
# text through the seam's test hook in place of the file.
if(WOM_TEST_HOOKS AND NOT WIN32)
    wom_fuzz_target(registry_text_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_text_fuzz.cpp
                    DEPS wom_platform)
endif()
