#include "service_log.h"

#include <cstdio>

void service_log(const std::string& line) {
    std::fprintf(stderr, "wom-service: %s\n", line.c_str());
    std::fflush(stderr);
}

std::string service_logged_path(const std::string& path) {
    std::string shown;
    for (size_t i = 0; i < path.size() && i < kLoggedPathRoom; ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        shown.push_back(byte < ' ' || byte == 0x7F ? '?' : path[i]);
    }
    return path.size() > kLoggedPathRoom ? shown + "..." : shown;
}
