// The qv-zip body and the check texts, checked against another zlib implementation where the
// bytes matter.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "protocol/check_text.h"
#include "protocol/protocol_errors.h"
#include "protocol/qvzip.h"
#include "support/codes.h"
#include "support/command.h"
#include "support/mem_session.h"
#include "support/native_process.h"
#include "support/temp_dir.h"

namespace {

// Tests run bodies through the qv-zip coder, whose output is eight hex digits giving the plain
// length followed by a zlib stream. Python's zlib is the second opinion in both directions, and
// with_prefix() builds input whose announced length need not be true. One-shot calls are compared
// with calls on a kept QvZipStreams record, which has to give the same bytes after other bodies,
// after a corrupt one and after a failed allocation. The CheckText tests at the end cover the text
// that goes with a body as its check value.
class QvZip : public MemSession {};

// Owns one output buffer of the coder. It must not be copied, since both copies would free data.
struct Encoded {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    ~Encoded() { plat_free(data); }
    // The length is passed along because coded bytes may contain zeros, which would cut a C string
    // short.
    std::string text() const { return std::string(reinterpret_cast<char*>(data), length); }
};

// Owns a stream pair for a scope, so a failed assertion in a loop frees it too.
struct KeptStreams {
    QvZipStreams* record = nullptr;
    // The free function takes the address of the pointer and nulls it, so a record already freed
    // by a test does no harm here.
    ~KeptStreams() { qvzip_streams_free(&record); }
};

// The script is put between single quotes for the shell, so it must not contain any itself; the
// scripts below use double quotes.
std::string run_python(const std::string& script, const std::string& input_path) {
    int status = 0;
    std::string out =
        run_command("python3 -c '" + script + "' " + native_path(input_path), &status);
    // Python's exit status is turned into a marker text, so a failed run shows up in the
    // comparison instead of passing as empty output.
    return status == 0 ? out : "<python failed>";
}

TEST_F(QvZip, AbcStartsWithItsLengthAndComesBack) {
    Encoded e;
    ASSERT_CODE(
        qvzip_compress("qv-zip", reinterpret_cast<const uint8_t*>("abc"), 3, &e.data, &e.length),
        kSvcOk);
    ASSERT_GT(e.length, 8u);
    EXPECT_EQ(e.text().substr(0, 8), "00000003");
    EXPECT_EQ(e.data[8], 0x78);  // zlib header, default window
    Encoded plain;
    ASSERT_CODE(qvzip_decompress("QV-ZIP", e.data, e.length, &plain.data, &plain.length), kSvcOk);
    EXPECT_EQ(plain.text(), "abc");
}

TEST_F(QvZip, PrefixIsLowerCaseHex) {
    std::vector<uint8_t> body(0xABCDE, 'x');
    Encoded e;
    ASSERT_CODE(qvzip_compress("qv-zip", body.data(), static_cast<uint32_t>(body.size()), &e.data,
                               &e.length),
                kSvcOk);
    EXPECT_EQ(e.text().substr(0, 8), "000abcde");
}

TEST_F(QvZip, StreamDecodesWithPython) {
    std::string body = "<RESPONSES>\xc3\xa9 &amp; ";
    for (int i = 0; i < 200; ++i) body += std::to_string(i * 7919 % 1000) + ",";
    Encoded e;
    ASSERT_CODE(qvzip_compress("qv-zip", reinterpret_cast<const uint8_t*>(body.data()),
                               static_cast<uint32_t>(body.size()), &e.data, &e.length),
                kSvcOk);
    TempDir dir("wom_protocol");
    std::string path = dir.file("stream");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(e.data + 8, 1, e.length - 8, f);
    std::fclose(f);
    std::string decoded = run_python(
        "import sys,zlib; "
        "sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1],\"rb\").read()))",
        path);
    EXPECT_EQ(decoded, body);
}

TEST_F(QvZip, PythonStreamDecodesHere) {
    TempDir dir("wom_protocol");
    std::string path = dir.file("pystream");
    std::string encoded = run_python(
        "import sys,zlib; d=(\"plain text \"*50).encode(); "
        "sys.stdout.buffer.write(b\"%08x\" % len(d) + zlib.compress(d, 9))",
        path);
    ASSERT_GT(encoded.size(), 8u);
    Encoded plain;
    ASSERT_CODE(qvzip_decompress("qv-zip", reinterpret_cast<const uint8_t*>(encoded.data()),
                                 static_cast<uint32_t>(encoded.size()), &plain.data, &plain.length),
                kSvcOk);
    std::string expected;
    for (int i = 0; i < 50; ++i) expected += "plain text ";
    EXPECT_EQ(plain.text(), expected);
}

// Builds "%08x" + a real zlib stream with a chosen announced length.
std::string with_prefix(const char* prefix, const std::string& plain) {
    // compressBound gives the worst case. compress2 then sets room to the length really used, and
    // the string is cut down to it, so no padding trails the stream.
    uLongf room = compressBound(static_cast<uLong>(plain.size()));
    std::string stream(room, '\0');
    compress2(reinterpret_cast<Bytef*>(stream.data()), &room,
              reinterpret_cast<const Bytef*>(plain.data()), static_cast<uLong>(plain.size()), 1);
    stream.resize(room);
    // The prefix is not derived from the plain text, which lets a test announce a length that is
    // wrong.
    return std::string(prefix) + stream;
}

struct DecodeCase {
    const char* label;
    std::string encoded;
    const char* name;
    uint32_t expected;
};

TEST_F(QvZip, DecodeFailures) {
    const std::string good = with_prefix("00000005", "hello");
    std::string corrupt = good;
    corrupt[10] ^= 0x55;
    const DecodeCase cases[] = {
        {"other compression", good, "gzip", kZipUnknownCompression},
        {"name near qv-zip", good, "qv-zip2", kZipUnknownCompression},
        {"seven bytes", "0000000", "qv-zip", kZipBadArgument},
        {"negative announced length", with_prefix("-0000005", "hello"), "qv-zip", kZipBadArgument},
        // 101 times the encoded length is refused before any allocation.
        {"more than 100:1", with_prefix("00000d00", "hello"), "qv-zip", kZipBadArgument},
        {"output larger than announced", with_prefix("00000004", "hello"), "qv-zip",
         kZipBufferError},
        {"truncated stream", good.substr(0, good.size() - 3), "qv-zip", kZipBufferError},
        {"corrupt stream", corrupt, "qv-zip", kZipDataError},
        {"prefix only", "00000000", "qv-zip", kZipBufferError},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.label);
        uint8_t* plain = reinterpret_cast<uint8_t*>(1);
        uint32_t length = 77;
        EXPECT_CODE(qvzip_decompress(c.name, reinterpret_cast<const uint8_t*>(c.encoded.data()),
                                     static_cast<uint32_t>(c.encoded.size()), &plain, &length),
                    c.expected);
        EXPECT_EQ(plain, reinterpret_cast<uint8_t*>(1));
    }
}

TEST_F(QvZip, RatioLimitIsInclusiveAtOneHundred) {
    std::string plain(2100, 'a');
    const uint32_t size = static_cast<uint32_t>(with_prefix("00000000", plain).size());
    auto announcing = [&](uint32_t announced) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%08x", announced);
        return with_prefix(prefix, plain);
    };
    // Exactly 100 times the encoded length is still accepted (a larger room than needed is
    // fine); one more byte than that is refused.
    std::string at_limit = announcing(100 * size + size - 1);
    Encoded out;
    EXPECT_CODE(qvzip_decompress("qv-zip", reinterpret_cast<const uint8_t*>(at_limit.data()), size,
                                 &out.data, &out.length),
                kSvcOk);
    EXPECT_EQ(out.length, 2100u);
    std::string over = announcing(101 * size);
    uint8_t* none = nullptr;
    uint32_t none_length = 0;
    EXPECT_CODE(qvzip_decompress("qv-zip", reinterpret_cast<const uint8_t*>(over.data()), size,
                                 &none, &none_length),
                kZipBadArgument);
    EXPECT_EQ(none, nullptr);
}

TEST_F(QvZip, ArgumentChecks) {
    uint8_t* out = nullptr;
    uint32_t length = 0;
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_CODE(qvzip_compress(nullptr, abc, 3, &out, &length), kZipBadArgument);
    EXPECT_CODE(qvzip_compress("qv-zip", nullptr, 3, &out, &length), kZipBadArgument);
    EXPECT_CODE(qvzip_compress("qv-zip", abc, 3, nullptr, &length), kZipBadArgument);
    EXPECT_CODE(qvzip_compress("deflate", abc, 3, &out, &length), kZipUnknownCompression);
    EXPECT_CODE(qvzip_decompress("qv-zip", abc, 0, &out, &length), kZipBadArgument);
    EXPECT_CODE(qvzip_decompress("qv-zip", nullptr, 9, &out, &length), kZipBadArgument);
    EXPECT_EQ(out, nullptr);
}

TEST_F(QvZip, ZlibResultTable) {
    const struct {
        int zlib_result;
        uint32_t code;
    } rows[] = {
        {Z_OK, kSvcOk},
        {Z_STREAM_ERROR, kZipDataError},
        {Z_DATA_ERROR, kZipDataError},
        {Z_MEM_ERROR, kZipNoMemory},
        {Z_BUF_ERROR, kZipBufferError},
        {Z_VERSION_ERROR, kZipVersionError},
    };
    for (const auto& row : rows) {
        EXPECT_CODE(qvzip_map_zlib_result(row.zlib_result), row.code) << row.zlib_result;
    }
}

// Kept streams are reset between bodies: every body comes out as a fresh stream makes it, and
// a body that fails to decode leaves nothing behind for the next one.
TEST_F(QvZip, KeptStreamsCodeEveryBodyAsFreshOnes) {
    QvZipStreams* streams = nullptr;
    ASSERT_CODE(qvzip_streams_new(&streams), kSvcOk);
    std::string noise;
    for (uint32_t i = 0, state = 7; i < 70000; ++i) {
        state = state * 1103515245u + 12345u;
        noise.push_back(static_cast<char>('a' + (state >> 16) % 7));
    }
    const std::string bodies[] = {"abc", std::string(2000, 'x') + "<TRACK/>", noise, "", "abc"};
    std::string corrupt;
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body.size());
        const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
        const auto size = static_cast<uint32_t>(body.size());
        Encoded fresh;
        Encoded kept;
        ASSERT_CODE(qvzip_compress("qv-zip", bytes, size, &fresh.data, &fresh.length), kSvcOk);
        ASSERT_CODE(qvzip_compress_with(streams, "qv-zip", bytes, size, &kept.data, &kept.length),
                    kSvcOk);
        EXPECT_EQ(kept.text(), fresh.text());
        if (!corrupt.empty()) {
            uint8_t* none = nullptr;
            uint32_t none_length = 0;
            EXPECT_CODE(qvzip_decompress_with(
                            streams, "qv-zip", reinterpret_cast<const uint8_t*>(corrupt.data()),
                            static_cast<uint32_t>(corrupt.size()), &none, &none_length),
                        kZipDataError);
        }
        if (size != 0) {
            Encoded plain;
            ASSERT_CODE(qvzip_decompress_with(streams, "qv-zip", kept.data, kept.length,
                                              &plain.data, &plain.length),
                        kSvcOk);
            EXPECT_EQ(plain.text(), body);
        }
        corrupt = kept.text();
        corrupt[10] ^= 0x55;
    }
    qvzip_streams_free(&streams);
    EXPECT_EQ(streams, nullptr);
    qvzip_streams_free(&streams);  // a second free of the nulled pointer is harmless
    EXPECT_CODE(qvzip_streams_new(nullptr), kZipBadArgument);
}

#ifdef WOM_TEST_HOOKS
// zlib's own state comes from the memory layer: every failing allocation surfaces as a code
// and nothing is left behind.
TEST_F(QvZip, AllocationFailuresAreReportedAndLeakNothing) {
    std::string body(5000, 'q');
    Encoded good;
    ASSERT_CODE(qvzip_compress("qv-zip", reinterpret_cast<const uint8_t*>(body.data()), 5000,
                               &good.data, &good.length),
                kSvcOk);
    for (uint32_t n = 1; n <= 8; ++n) {
        int32_t live = plat_test_live_blocks();
        plat_test_fail_allocation(n, false);
        PlatPtr<uint8_t> out;
        uint32_t length = 0;
        uint32_t result = qvzip_compress("qv-zip", reinterpret_cast<const uint8_t*>(body.data()),
                                         5000, out.out(), &length);
        plat_test_clear_allocation_failure();
        if (result == 0) {
            out.reset();
        } else {
            EXPECT_CODE(result, kZipNoMemory) << "compress, failing allocation " << n;
        }
        plat_test_fail_allocation(n, false);
        result = qvzip_decompress("qv-zip", good.data, good.length, out.out(), &length);
        plat_test_clear_allocation_failure();
        if (result == 0) {
            out.reset();
        } else {
            EXPECT_CODE(result, kZipNoMemory) << "decompress, failing allocation " << n;
        }
        EXPECT_EQ(plat_test_live_blocks(), live) << n;
    }
}

// A failing allocation while kept streams are set up or used costs that body only: the next
// one is coded right, and freeing the record leaves nothing behind.
TEST_F(QvZip, KeptStreamsRecoverFromAllocationFailures) {
    std::string body(5000, 'q');
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    Encoded good;
    ASSERT_CODE(qvzip_compress("qv-zip", bytes, 5000, &good.data, &good.length), kSvcOk);
    int32_t live = plat_test_live_blocks();
    for (bool warmed : {false, true}) {
        for (uint32_t n = 1; n <= 8; ++n) {
            SCOPED_TRACE(testing::Message() << (warmed ? "warmed" : "new") << ", failing " << n);
            KeptStreams kept;
            ASSERT_CODE(qvzip_streams_new(&kept.record), kSvcOk);
            QvZipStreams* streams = kept.record;
            Encoded first;
            if (warmed) {
                ASSERT_CODE(
                    qvzip_compress_with(streams, "qv-zip", bytes, 5000, &first.data, &first.length),
                    kSvcOk);
                Encoded plain;
                ASSERT_CODE(qvzip_decompress_with(streams, "qv-zip", good.data, good.length,
                                                  &plain.data, &plain.length),
                            kSvcOk);
            }
            plat_test_fail_allocation(n, false);
            PlatPtr<uint8_t> out;
            uint32_t length = 0;
            uint32_t result =
                qvzip_compress_with(streams, "qv-zip", bytes, 5000, out.out(), &length);
            plat_test_clear_allocation_failure();
            out.reset();
            EXPECT_TRUE(result == 0 || result == kZipNoMemory) << result;
            plat_test_fail_allocation(n, false);
            result = qvzip_decompress_with(streams, "qv-zip", good.data, good.length, out.out(),
                                           &length);
            plat_test_clear_allocation_failure();
            out.reset();
            EXPECT_TRUE(result == 0 || result == kZipNoMemory) << result;

            Encoded again;
            ASSERT_CODE(
                qvzip_compress_with(streams, "qv-zip", bytes, 5000, &again.data, &again.length),
                kSvcOk);
            EXPECT_EQ(again.text(), good.text());
            Encoded plain;
            ASSERT_CODE(qvzip_decompress_with(streams, "qv-zip", good.data, good.length,
                                              &plain.data, &plain.length),
                        kSvcOk);
            EXPECT_EQ(plain.text(), body);
        }
    }
    EXPECT_EQ(plat_test_live_blocks(), live);
}
#endif

class CheckText : public MemSession {};

TEST_F(CheckText, TextDependsOnTypeNameOnly) {
    const uint8_t body[] = {1, 2, 3};
    const struct {
        const char* type;
        const char* text;
    } rows[] = {
        {nullptr, "checksum type qv-crc32"},    {"", "checksum type qv-crc32"},
        {"qv-crc32", "checksum type qv-crc32"}, {"QV-CRC32", "checksum type qv-crc32"},
        {"qv-md5", "checksum type qv-md5"},     {"QV-MD5", "checksum type qv-md5"},
        {"sha1", "unknown checksum type"},      {"qv-md5 ", "unknown checksum type"},
    };
    for (const auto& row : rows) {
        PlatPtr<char> text;
        ASSERT_CODE(svc_check_text(row.type, body, 3, text.out()), kSvcOk);
        EXPECT_STREQ(text.get(), row.text) << (row.type ? row.type : "(null)");
    }
}

TEST_F(CheckText, Refusals) {
    const uint8_t body[] = {1};
    char* text = nullptr;
    EXPECT_CODE(svc_check_text("qv-md5", nullptr, 1, &text), kCheckBadArgument);
    EXPECT_CODE(svc_check_text("qv-md5", body, 0, &text), kCheckBadArgument);
    EXPECT_CODE(svc_check_text("qv-md5", body, 1, nullptr), kCheckBadArgument);
#ifdef WOM_TEST_HOOKS
    plat_test_fail_allocation(1, false);
    EXPECT_CODE(svc_check_text("qv-md5", body, 1, &text), kCheckNoMemory);
#endif
    EXPECT_EQ(text, nullptr);
}

}  // namespace
