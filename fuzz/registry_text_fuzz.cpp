// The registry file's parser against arbitrary bytes: the input is the whole file. The module's
// key and the root are opened from it and every value a caller could ask for is read back the
// way the module reads: size first, then a buffer of exactly that size and one a byte short.
// Each answer must agree with the others: a string ends in its terminator at the size given, a
// number is four bytes, a short buffer is refused untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/registry.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;
constexpr const char* kModuleKey = "Software\\Murlowick";
// What the module asks for, what a host might, and names the input itself may carry.
constexpr const char* kFixedNames[] = {"sonotype_sdk_logging", "opaque_override_url", "", "x"};

// The quoted names at the start of the input's lines, so that values under any name are read.
std::vector<std::string> names_in(const uint8_t* data, size_t size) {
    std::vector<std::string> names;
    for (size_t i = 0; i < size && names.size() < 16; ++i) {
        if (data[i] != '"' || (i > 0 && data[i - 1] != '\n')) {
            continue;
        }
        size_t end = i + 1;
        while (end < size && data[end] != '"' && data[end] != '\n' && data[end] != 0) {
            ++end;
        }
        names.emplace_back(reinterpret_cast<const char*>(data + i + 1), end - i - 1);
    }
    return names;
}

void check_value(OsRegKey key, const std::string& name) {
    uint32_t type = 99;
    uint32_t size = 0;
    const int32_t found = os_reg_query_value(key, name.c_str(), &type, nullptr, &size);
    if (found == kRegNotFound) {
        return;
    }
    if (found != kRegOk) {
        std::abort();
    }
    if (type == kRegTypeDword ? size != 4 : type != kRegTypeString || size == 0) {
        std::abort();
    }
    // Exactly sized from the heap, so a write past it is seen.
    std::vector<uint8_t> exact(size);
    uint32_t given = size;
    if (os_reg_query_value(key, name.c_str(), nullptr, exact.data(), &given) != kRegOk ||
        given != size || (type == kRegTypeString && exact[size - 1] != 0)) {
        std::abort();
    }
    std::vector<uint8_t> short_buffer(size - 1 + 1, 0xA5);
    given = size - 1;
    if (os_reg_query_value(key, name.c_str(), nullptr, short_buffer.data(), &given) !=
            kRegMoreData ||
        given != size) {
        std::abort();
    }
    for (uint8_t byte : short_buffer) {
        if (byte != 0xA5) {
            std::abort();
        }
    }
}

void read_key(const uint8_t* data, size_t size, const char* subkey,
              const std::vector<std::string>& names) {
    OsRegKey key = nullptr;
    const int32_t opened = os_reg_test_open_text(reinterpret_cast<const char*>(data),
                                                 static_cast<uint32_t>(size), subkey, &key);
    if (opened != kRegOk) {
        if (key != nullptr || (opened != kRegNotFound && opened != kRegNoMemory)) {
            std::abort();
        }
        return;
    }
    for (const char* name : kFixedNames) {
        check_value(key, name);
    }
    for (const std::string& name : names) {
        check_value(key, name);
    }
    if (os_reg_close_key(key) != kRegOk) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) {
        return 0;
    }
    const std::vector<std::string> names = names_in(data, size);
    read_key(data, size, kModuleKey, names);
    read_key(data, size, nullptr, names);
    read_key(data, size, "software", names);
    return 0;
}
