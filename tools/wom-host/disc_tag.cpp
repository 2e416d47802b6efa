#include "disc_tag.h"

#include <cstdio>
#include <filesystem>
#include <functional>

std::string disc_tag(const std::vector<std::string>& files) {
    std::string joined;
    for (const std::string& file : files) {
        joined += std::filesystem::path(file).filename().string();
        joined += '\n';
    }
    char tag[17];
    std::snprintf(tag, sizeof(tag), "%016zx", std::hash<std::string>{}(joined));
    return std::string(tag, 8);
}
