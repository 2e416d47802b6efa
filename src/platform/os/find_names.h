// The names a directory search found, handed out one by one; shared by both systems' searches,
// which fill it in the order they want the names delivered.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/os/dirsearch.h"

struct OsFindTag {
    std::vector<std::u16string> names;
    size_t next = 0;
};

// Copies the next name into data->name and moves on; false (data untouched) when every name
// has been handed out.
inline bool find_deliver(OsFindTag* search, OsFindData* data) {
    if (search->next >= search->names.size()) {
        return false;
    }
    const std::u16string& name = search->names[search->next++];
    std::copy(name.begin(), name.end(), data->name);
    data->name[name.size()] = 0;
    return true;
}
