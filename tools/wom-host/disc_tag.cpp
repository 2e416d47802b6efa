#include "disc_tag.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

namespace {

// 64-bit FNV-1a: fixed by its constants, so every build on every machine makes the same tag
// of the same names (std::hash may differ between library builds and is 32 bits wide on some).
constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325u;
constexpr uint64_t kFnvPrime = 0x100000001b3u;

uint64_t fnv1a(const std::string& bytes) {
    uint64_t hash = kFnvOffsetBasis;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= kFnvPrime;
    }
    return hash;
}

}  // namespace

std::string disc_tag(const std::vector<std::string>& files) {
    std::string joined;
    for (const std::string& file : files) {
        joined += std::filesystem::path(file).filename().string();
        joined += '\n';
    }
    char tag[17];
    std::snprintf(tag, sizeof(tag), "%016" PRIx64, fnv1a(joined));
    return std::string(tag, 8);
}
