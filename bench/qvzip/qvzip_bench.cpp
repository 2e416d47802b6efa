// qv-zip's cost on a body of the size one submission has, next to bare zlib: compress2 and
// uncompress at the same level, each call with a stream of its own. One process alternates the
// sides round by round, and each ratio printed is the median of the rounds' ratios, so a
// machine that gets busier meanwhile costs every side alike.
//
//   qvzip_bench [BODY_BYTES [ROUNDS]]
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "protocol/qvzip.h"

namespace {

constexpr int kLevel = 1;  // qv-zip's own level
// Calls per timing, enough to make one clock reading at each end negligible. The default 15 rounds
// over four rows and two sides come to 240,000 calls.
constexpr int kCallsPerRound = 2000;

// Markup and base64-like text, as a TRACK_SUBMIT document has it.
std::string body_of(size_t size) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text =
        "<TRACK_SUBMIT VERSION=\"1.0\"><MEDIA><TOC>150 24340 51200</TOC></MEDIA>"
        "<FINGERPRINT ALGORITHM=\"chroma\">";
    uint32_t state = 99;
    // The 40 bytes held back cover the 29 of closing markup. For 2048 the loop stops at 2008, the
    // tags bring it to 2037 and resize adds 11 spaces. Opening and closing markup take 130 bytes
    // together, so a smaller size cuts the text short.
    while (text.size() + 40 < size) {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 21, since the lowest bits of such a generator repeat after a few steps.
        // The mask keeps the index within the 64 characters: the first state is 1873839200, which
        // gives index 48, a 'w'.
        text.push_back(kAlphabet[(state >> 16) & 63]);
    }
    text += "</FINGERPRINT></TRACK_SUBMIT>";
    text.resize(size, ' ');
    return text;
}

[[noreturn]] void die(const char* why) {
    std::fprintf(stderr, "qvzip_bench: %s\n", why);
    std::exit(1);
}

// Total time of one batch, not of one call. Both sides go through the same std::function call, so
// that overhead falls on each alike.
double seconds_for(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCallsPerRound; ++i) {
        call();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's rounds in order. The list must not be empty, which
// main ensures by refusing zero rounds. An even count averages the middle two: 1, 2, 3, 10 gives
// 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t size = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2048;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    // strtoul and atoi give 0 for text that is not a number, so such arguments end in the usage
    // message too.
    if (size == 0 || rounds <= 0 || plat_mem_init() != 0) {
        die("usage: qvzip_bench [BODY_BYTES [ROUNDS]]");
    }
    const std::string body = body_of(size);
    const auto* plain = reinterpret_cast<const uint8_t*>(body.data());
    const auto plain_length = static_cast<uint32_t>(body.size());
    QvZipStreams* streams = nullptr;
    if (qvzip_streams_new(&streams) != 0) {
        die("no streams");
    }
    std::vector<uint8_t> room(compressBound(plain_length));
    std::vector<uint8_t> back(plain_length);
    uint8_t* encoded = nullptr;
    uint32_t encoded_length = 0;
    // Made once, untimed, as the input of every decompression row. It has to stay allocated until
    // the last round is over.
    if (qvzip_compress("qv-zip", plain, plain_length, &encoded, &encoded_length) != 0) {
        die("qv-zip failed");
    }
    constexpr uint32_t kPrefix = 8;
    // Points into encoded rather than at a copy, so uncompress decodes the very zlib bytes that
    // qv-zip's side decodes.
    const uint8_t* stream = encoded + kPrefix;
    const uLong stream_length = encoded_length - kPrefix;

    // Builds the callable for one row. The set and the direction are captured by value because
    // they are parameters, gone once this returns; the rest refers to main's variables, which
    // outlive the rounds.
    auto qvzip_call = [&](QvZipStreams* with, bool inflate) {
        return [&, with, inflate] {
            uint8_t* out = nullptr;
            uint32_t length = 0;
            uint32_t rc =
                inflate
                    ? qvzip_decompress_with(with, "qv-zip", encoded, encoded_length, &out, &length)
                    : qvzip_compress_with(with, "qv-zip", plain, plain_length, &out, &length);
            if (rc != 0) {
                die("qv-zip failed");
            }
            // Freed within the timing, so qv-zip's figure carries its output buffer's release,
            // while the zlib sides reuse room and back.
            plat_free(out);
        };
    };
    const std::function<void()> zlib_deflate = [&] {
        uLongf length = room.size();
        if (compress2(room.data(), &length, plain, plain_length, kLevel) != Z_OK) {
            die("compress2 failed");
        }
    };
    const std::function<void()> zlib_inflate = [&] {
        uLongf length = back.size();
        if (uncompress(back.data(), &length, stream, stream_length) != Z_OK) {
            die("uncompress failed");
        }
    };
    struct Row {
        const char* name;
        std::function<void()> side;
        // Points at one of the two zlib callables above, since each serves two rows; they have to
        // outlive the table.
        const std::function<void()>* anchor;
        std::vector<double> ratios;
        std::vector<double> side_us;
    };
    Row rows[] = {
        {"compress, kept streams / compress2", qvzip_call(streams, false), &zlib_deflate, {}, {}},
        {"compress, fresh stream / compress2", qvzip_call(nullptr, false), &zlib_deflate, {}, {}},
        {"decompress, kept streams / uncompress", qvzip_call(streams, true), &zlib_inflate, {}, {}},
        {"decompress, fresh stream / uncompress", qvzip_call(nullptr, true), &zlib_inflate, {}, {}},
    };
    for (int round = 0; round < rounds; ++round) {
        for (Row& row : rows) {
            // A row's two batches run back to back, so both meet much the same machine load, and
            // going through all rows in each round spreads slow drift over them.
            const double side = seconds_for(row.side);
            const double anchor = seconds_for(*row.anchor);
            // A side of 0.06 s against an anchor of 0.05 s gives 1.2, and 0.06 s over 2000 calls
            // is 30 us per call.
            row.ratios.push_back(side / anchor);
            row.side_us.push_back(side / kCallsPerRound * 1e6);
        }
    }
    std::printf("qv-zip on a %zu-byte body, %d rounds of %d calls per side\n", size, rounds,
                kCallsPerRound);
    // The two medians are taken separately, so a row's ratio and its time per call may come from
    // different rounds.
    for (const Row& row : rows) {
        std::printf("  %-40s %.2fx (%.2f us per call)\n", row.name, median(row.ratios),
                    median(row.side_us));
    }
    plat_free(encoded);
    qvzip_streams_free(&streams);
    (void)plat_mem_shutdown();  // the process ends here; a leak would not change the figures
    return 0;
}
