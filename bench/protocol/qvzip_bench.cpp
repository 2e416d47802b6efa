// qv-zip on a 2 KB request body against bare zlib (compress2 at the same level, uncompress),
// both sides alternating round by round in this process (see alternating_rounds.h): the
// one-off calls, which make and free a stream per body, and a kept set of streams reset
// between bodies. A ratio below 1 means qv-zip takes less time.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "alternating_rounds.h"
#include "platform/memory.h"
#include "protocol/qvzip.h"

namespace {

constexpr int kLevel = 1;  // qv-zip's level
// qv-zip's output is this many bytes longer than the bare zlib stream, which starts right after
// them; the check in main holds both facts before anything is timed.
constexpr uint32_t kPrefix = 8;

// Ends the whole process on the first failure, also from inside a timed call, so no ratio is
// printed from a round in which a call failed.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        std::exit(1);
    }
}

// About 2 KB of the kind of XML a submission carries.
std::string request_body() {
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><REQUESTS><QUERY CMD=\"SUBMIT\">";
    // The size is tested before a track is added, so the body passes 2000 by part of a track and
    // then gains the closing tags. The multiplier varies the digits from track to track: 1 gives
    // 7919, and 13 gives 102947, cut to 2947.
    for (int i = 0; body.size() < 2000; ++i) {
        body += "<TRACK N=\"" + std::to_string(i) + "\"><FINGERPRINT ALGORITHM=\"chroma\">AQAAE0" +
                std::to_string(i * 7919 % 100000) + "mUaEkSRZEG</FINGERPRINT></TRACK>";
    }
    return body + "</QUERY></REQUESTS>";
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 41;
    // A non-numeric argument becomes 0 through atoi and stops here, before the memory layer is
    // started.
    check(rounds > 0 && plat_mem_init() == 0, "setup");
    const std::string body = request_body();
    const auto* plain = reinterpret_cast<const uint8_t*>(body.data());
    const auto plain_length = uint32_t(body.size());
    std::printf("body: %u bytes\n", plain_length);

    QvZipStreams* streams = nullptr;
    check(qvzip_streams_new(&streams) == 0, "streams");
    // compressBound is the worst case for this length, so compress2 cannot run out of room. The
    // other buffer is exactly the body's size, all that uncompress has to write.
    std::vector<uint8_t> room(compressBound(plain_length)), back(plain_length);
    uLongf zlib_length = 0;
    uint8_t* encoded = nullptr;
    uint32_t encoded_length = 0;

    // Both sides must make the same stream, or the comparison means nothing.
    zlib_length = room.size();
    check(compress2(room.data(), &zlib_length, plain, plain_length, kLevel) == Z_OK, "compress2");
    // The length is compared before the bytes, so std::equal does not read past the end of
    // encoded. With a zlib stream of 300 bytes, encoded_length has to be 308 and bytes 8 to 307
    // have to match.
    check(qvzip_compress_kept(streams, "qv-zip", plain, plain_length, &encoded, &encoded_length) ==
                  0 &&
              encoded_length == kPrefix + zlib_length &&
              std::equal(room.begin(), room.begin() + long(zlib_length), encoded + kPrefix),
          "qv-zip gives zlib's stream");
    // Both decompression inputs are copied out here: zlib_compress overwrites room on every call,
    // and qv_compress reuses encoded for its own output.
    std::vector<uint8_t> stream(room.begin(), room.begin() + long(zlib_length));
    std::vector<uint8_t> qv(encoded, encoded + encoded_length);
    plat_free(encoded);

    auto zlib_compress = [&] {
        // compress2 reads this as the buffer's capacity and overwrites it with the compressed
        // length, so it has to be set again before every call.
        zlib_length = room.size();
        check(compress2(room.data(), &zlib_length, plain, plain_length, kLevel) == Z_OK,
              "compress2");
    };
    auto zlib_uncompress = [&] {
        uLongf n = back.size();
        check(uncompress(back.data(), &n, stream.data(), uLong(stream.size())) == Z_OK,
              "uncompress");
    };
    // A null set asks for a one-off stream. The result is freed inside the timed call, so qv-zip's
    // time includes giving back its output buffer, while zlib_compress writes into room again and
    // again.
    auto qv_compress = [&](QvZipStreams* set) {
        check(
            qvzip_compress_kept(set, "qv-zip", plain, plain_length, &encoded, &encoded_length) == 0,
            "qv-zip compress");
        plat_free(encoded);
    };
    // Reads the saved copy in qv, so every call decodes the same bytes whatever qv_compress did
    // before it.
    auto qv_decompress = [&](QvZipStreams* set) {
        uint8_t* out = nullptr;
        uint32_t n = 0;
        check(qvzip_decompress_kept(set, "qv-zip", qv.data(), uint32_t(qv.size()), &out, &n) == 0,
              "qv-zip decompress");
        plat_free(out);
    };

    // The qv-zip side goes first and the zlib side second, in the labels and in the callables
    // alike; swapping only one pair would turn the printed ratio's meaning round.
    print_alternating("qv-zip compress, one-off stream", "compress2",
                      run_alternating(
                          rounds, 200, [&] { qv_compress(nullptr); }, zlib_compress));
    print_alternating("qv-zip compress, kept streams", "compress2",
                      run_alternating(
                          rounds, 200, [&] { qv_compress(streams); }, zlib_compress));
    print_alternating("qv-zip decompress, one-off stream", "uncompress",
                      run_alternating(
                          rounds, 200, [&] { qv_decompress(nullptr); }, zlib_uncompress));
    print_alternating("qv-zip decompress, kept streams", "uncompress",
                      run_alternating(
                          rounds, 200, [&] { qv_decompress(streams); }, zlib_uncompress));
    print_alternating("qv-zip both ways, one-off streams", "compress2+uncompress",
                      run_alternating(
                          rounds, 200,
                          [&] {
                              // The two calls are timed as one unit but are not chained: the
                              // decompression works on the copy saved during setup, not on what
                              // the compression just made.
                              qv_compress(nullptr);
                              qv_decompress(nullptr);
                          },
                          [&] {
                              zlib_compress();
                              zlib_uncompress();
                          }));
    print_alternating("qv-zip both ways, kept streams", "compress2+uncompress",
                      run_alternating(
                          rounds, 200,
                          [&] {
                              // One set of streams serves both directions in turn here, whereas
                              // the single-direction rows above use it for one direction at a
                              // time.
                              qv_compress(streams);
                              qv_decompress(streams);
                          },
                          [&] {
                              zlib_compress();
                              zlib_uncompress();
                          }));
    qvzip_streams_free(streams);
    (void)plat_mem_shutdown();
    return 0;
}
