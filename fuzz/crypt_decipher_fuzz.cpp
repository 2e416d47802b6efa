// Containers from outside under both suites with fixed keys. The first input byte picks the
// suite; the rest is the container. A successful opening must give back exactly the announced
// body followed by a zero byte, and a failed one must hand back nothing.
//
// WOM_FUZZ_WRITE_SEEDS=<dir> writes a few valid containers there and exits (that is how the
// seed corpus was made).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "crypto/container.h"
#include "crypto_fuzz_keys.h"
#include "platform/memory.h"

namespace {

FuzzKeys g_keys;

void write_seed(const char* dir, const char* name, uint8_t suite, const uint8_t* data,
                uint32_t length) {
    std::string path = std::string(dir) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::abort();
    }
    std::fputc(suite, f);
    std::fwrite(data, 1, length, f);
    std::fclose(f);
}

void write_seeds(const char* dir) {
    const char* bodies[] = {"itsy bitsy witsy", "x",
                            "<RESPONSES><RESPONSE CMD=\"HELLO\"/></RESPONSES>"};
    int i = 0;
    for (const char* body : bodies) {
        for (uint8_t suite = 0; suite < 2; ++suite) {
            uint8_t* out = nullptr;
            uint32_t length = 0;
            const char* key = suite == 0 ? g_keys.key_string : g_keys.public_text;
            if (crypt_encipher(suite == 0 ? "qv-crypt-2" : "qv-crypt-3", key,
                               reinterpret_cast<const uint8_t*>(body),
                               uint32_t(std::string(body).size()), &out, &length) != 0) {
                std::abort();
            }
            char name[32];
            std::snprintf(name, sizeof(name), "seed-%s-%d", suite == 0 ? "shared" : "public", i);
            write_seed(dir, name, suite, out, length);
            plat_free(out);
        }
        ++i;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_with_keys(&g_keys, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20) {
        return 0;
    }
    const bool shared = (data[0] & 1) == 0;
    // An exact-size copy, so the sanitizer sees any read past the container.
    uint32_t length = uint32_t(size - 1);
    uint8_t* container = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    std::memcpy(container, data + 1, length);
    uint8_t* out = reinterpret_cast<uint8_t*>(&g_keys);
    uint32_t out_length = 77;
    uint32_t rc = crypt_decipher(shared ? "qv-crypt-2" : "qv-crypt-3",
                                 shared ? g_keys.key_string : g_keys.private_text, container,
                                 length, &out, &out_length);
    if (rc == 0) {
        if (out == nullptr || out_length == 0 ||
            out_length != container_body_length(container, length) || out[out_length] != 0) {
            std::abort();
        }
        plat_free(out);
    } else if (out != nullptr || out_length != 0) {
        std::abort();
    }
    std::free(container);
    return 0;
}
