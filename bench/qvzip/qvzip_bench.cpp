// qv-zip's cost on a body of the size one submission has, next to bare zlib doing the same
// work: kept streams against a zlib stream kept the same way (deflateReset, inflateReset), fresh
// streams against compress2 and uncompress, which set zlib up on every call as a fresh qv-zip
// stream does. One process alternates each pair round by round (bench/support/
// alternating_rounds.h), so a machine that gets busier meanwhile costs both sides alike.
//
//   qvzip_bench [BODY_BYTES [ROUNDS]]
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "protocol/qvzip.h"
#include "support/alternating_rounds.h"

namespace {

constexpr int kLevel = 1;  // qv-zip's own level
constexpr int kCallsPerRound = 2000;
constexpr uint32_t kPrefix = 8;  // the announced length before qv-zip's zlib stream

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

// zlib's own streams, set up once and reset before every body, as kept qv-zip streams are.
struct KeptZlib {
    z_stream deflater{};
    z_stream inflater{};
    KeptZlib() {
        if (deflateInit(&deflater, kLevel) != Z_OK || inflateInit(&inflater) != Z_OK) {
            die("zlib set-up failed");
        }
    }
    ~KeptZlib() {
        (void)deflateEnd(&deflater);
        (void)inflateEnd(&inflater);
    }
    KeptZlib(const KeptZlib&) = delete;
    KeptZlib& operator=(const KeptZlib&) = delete;

    void compress(const uint8_t* in, uint32_t length, std::vector<uint8_t>& out) {
        if (deflateReset(&deflater) != Z_OK) {
            die("deflateReset failed");
        }
        deflater.next_in = const_cast<Bytef*>(in);
        deflater.avail_in = length;
        deflater.next_out = out.data();
        deflater.avail_out = static_cast<uInt>(out.size());
        if (deflate(&deflater, Z_FINISH) != Z_STREAM_END) {
            die("deflate failed");
        }
    }
    void decompress(const uint8_t* in, uint32_t length, std::vector<uint8_t>& out) {
        if (inflateReset(&inflater) != Z_OK) {
            die("inflateReset failed");
        }
        inflater.next_in = const_cast<Bytef*>(in);
        inflater.avail_in = length;
        inflater.next_out = out.data();
        inflater.avail_out = static_cast<uInt>(out.size());
        if (inflate(&inflater, Z_FINISH) != Z_STREAM_END) {
            die("inflate failed");
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    const size_t size = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2048;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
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
    if (qvzip_compress("qv-zip", plain, plain_length, &encoded, &encoded_length) != 0) {
        die("qv-zip failed");
    }
    const uint8_t* stream = encoded + kPrefix;
    const uint32_t stream_length = encoded_length - kPrefix;
    KeptZlib kept_zlib;

    auto qvzip = [&](QvZipStreams* with, bool inflate) {
        uint8_t* out = nullptr;
        uint32_t length = 0;
        const uint32_t rc =
            inflate ? qvzip_decompress_with(with, "qv-zip", encoded, encoded_length, &out, &length)
                    : qvzip_compress_with(with, "qv-zip", plain, plain_length, &out, &length);
        if (rc != 0) {
            die("qv-zip failed");
        }
        plat_free(out);
    };
    std::printf(
        "qv-zip on a %zu-byte body, %d rounds of %d calls per side (below 1: qv-zip "
        "takes less time)\n",
        size, rounds, kCallsPerRound);
    print_alternating("compress, kept streams", "kept zlib stream",
                      run_alternating(
                          rounds, kCallsPerRound, [&] { qvzip(streams, false); },
                          [&] { kept_zlib.compress(plain, plain_length, room); }));
    print_alternating(
        "compress, fresh stream", "compress2",
        run_alternating(
            rounds, kCallsPerRound, [&] { qvzip(nullptr, false); },
            [&] {
                uLongf length = room.size();
                if (compress2(room.data(), &length, plain, plain_length, kLevel) != Z_OK) {
                    die("compress2 failed");
                }
            }));
    print_alternating("decompress, kept streams", "kept zlib stream",
                      run_alternating(
                          rounds, kCallsPerRound, [&] { qvzip(streams, true); },
                          [&] { kept_zlib.decompress(stream, stream_length, back); }));
    print_alternating("decompress, fresh stream", "uncompress",
                      run_alternating(
                          rounds, kCallsPerRound, [&] { qvzip(nullptr, true); },
                          [&] {
                              uLongf length = back.size();
                              if (uncompress(back.data(), &length, stream, stream_length) != Z_OK) {
                                  die("uncompress failed");
                              }
                          }));
    print_alternating("compress: kept streams", "fresh qv-zip stream",
                      run_alternating(
                          rounds, kCallsPerRound, [&] { qvzip(streams, false); },
                          [&] { qvzip(nullptr, false); }));
    plat_free(encoded);
    qvzip_streams_free(&streams);
    (void)plat_mem_shutdown();  // the process ends here; a leak would not change the figures
    return 0;
}
