// Prints one 16-byte draw of the random source in hex from a freshly started process, for the
// test that compares the draws of two such processes.
#include <cstdint>
#include <cstdio>

#include "crypto/rand.h"

int main() {
    uint8_t out[16];
    if (rand_bytes(out, sizeof out) != 0) {
        return 1;
    }
    std::printf("DRAW:");
    for (uint8_t byte : out) {
        std::printf("%02X", byte);
    }
    std::printf("\n");
    return 0;
}
