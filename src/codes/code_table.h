// The table behind code_name: every failure code the areas' error headers declare, with its
// name, in ascending order of value. Written by the build (cmake/WomCodeNames.cmake); only
// code_names.cpp reads it.
#pragma once

#include <cstdint>

struct CodeName {
    uint32_t code;
    const char* name;  // several names that share the value, joined by " or "
};

extern const CodeName kCodeNames[];
extern const uint32_t kCodeNameCount;
