// How far apart two raw fingerprints are: the share of differing bits over their common
// length, 0 for the same audio and near 0.5 for unrelated audio. For the tests and benchmarks
// that compare a fingerprint with fpcalc's.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

// The share of the bits of the first min(a, b) items that differ; 1 when either is empty.
inline double bit_error_rate(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    const size_t n = std::min(a.size(), b.size());
    if (n == 0) {
        return 1;
    }
    size_t bits = 0;
    for (size_t i = 0; i < n; ++i) {
        bits += static_cast<size_t>(std::popcount(a[i] ^ b[i]));
    }
    return static_cast<double>(bits) / static_cast<double>(n * 32);
}
