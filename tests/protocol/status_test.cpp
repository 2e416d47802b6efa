// Whether an answer is usable, judged from its parsed protocol header and status line, and the
// reading of the "vemp" error envelope.
#include <gtest/gtest.h>

#include <string>

#include "net/net_errors.h"
#include "protocol/exchange.h"
#include "protocol/protocol_errors.h"
#include "protocol/transfer.h"
#include "support/codes.h"
#include "support/mem_session.h"

namespace {

class Status : public MemSession {};

// Judges a made-up answer without parsing any headers. The casts are acceptable because the
// strings are only read; parsed borrows them and must not be passed to svc_transfer_clear.
uint32_t status_of(const char* protocol, const char* status, const std::string& body) {
    TransferInfo parsed{};
    parsed.protocol = const_cast<char*>(protocol);
    parsed.status = const_cast<char*>(status);
    return svc_check_status(&parsed, reinterpret_cast<const uint8_t*>(body.data()),
                            static_cast<uint32_t>(body.size()));
}

// Same shape as the refusal that the canned service sends for a stale key, including code 50003.
const std::string kKeyRefused = "<ERROR><HEADER>X-QV-Encryption</HEADER><CODE>50003</CODE></ERROR>";

TEST_F(Status, Table) {
    const struct {
        const char* protocol;
        const char* status;
        std::string body;
        uint32_t expected;
    } rows[] = {
        {"vrsp", "500 Internal", "", kSvcOk},
        {"", "404 Not Found", "", kSvcOk},
        {"anything", nullptr, "", kSvcOk},
        {nullptr, "200 OK", "", kSvcNotProtocolAnswer},
        {nullptr, "301 Moved", "", kSvcNotProtocolAnswer},
        {nullptr, "404 Not Found", "", kNetHttpClientError},
        {nullptr, "499", "", kNetHttpClientError},
        {nullptr, "500 Internal", "", kNetHttpServerError},
        {nullptr, "OK", "", kSvcNotProtocolAnswer},
        {nullptr, nullptr, "", kSvcNotProtocolAnswer},
        {"vemp", "200 OK", kKeyRefused, kSvcKeyRefused},
        {"VEMP", "200 OK", kKeyRefused, kSvcKeyRefused},
        {"vemp", "200 OK", "<ERROR><HEADER>x-qv-encryption</HEADER><CODE>50003</CODE></ERROR>",
         kSvcKeyRefused},
        {"vemp", "200 OK", "<ERROR><HEADER>X-QV-Encryption</HEADER><CODE>500030</CODE></ERROR>",
         kSvcErrorEnvelope},
        {"vemp", "200 OK", "<ERROR><HEADER>X-QV-Compression</HEADER><CODE>50003</CODE></ERROR>",
         kSvcErrorEnvelope},
        {"vemp", "200 OK", "<ERROR><CODE>50003</CODE></ERROR>", kSvcErrorEnvelope},
        {"vemp", "200 OK", "not a document", kSvcErrorEnvelope},
        {"vemp", "200 OK", "", kSvcErrorEnvelope},
    };
    for (const auto& row : rows) {
        EXPECT_CODE(status_of(row.protocol, row.status, row.body), row.expected)
            << (row.protocol ? row.protocol : "(none)") << " / "
            << (row.status ? row.status : "(none)") << " / " << row.body;
    }
    EXPECT_CODE(svc_check_status(nullptr, nullptr, 0), kNetBadArgument);
}

TEST_F(Status, EnvelopeVerdicts) {
    const struct {
        std::string body;
        uint32_t result;
        uint32_t verdict;  // 0: left unset
    } rows[] = {
        {kKeyRefused, kSvcOk, kSvcKeyRefused},
        {"<E><HEADER>X-QV-Encryption</HEADER><CODE>1</CODE></E>", kSvcOk, kSvcEnvelopeEncryption},
        {"<E><HEADER>X-QV-COMPRESSION</HEADER></E>", kSvcOk, kSvcEnvelopeCompression},
        {"<E><HEADER>X-QV-Protocol</HEADER></E>", kSvcOk, 0},
        {"<E><HEADER>X-QV-Encryption</HEADER></E>", kSvcMalformedResponse, 0},
        {"<E><HEADER></HEADER></E>", kSvcMalformedResponse, 0},
        {"<E/>", kSvcMalformedResponse, 0},
    };
    for (const auto& row : rows) {
        uint32_t verdict = 0;
        EXPECT_CODE(svc_read_error_envelope(reinterpret_cast<const uint8_t*>(row.body.data()),
                                            static_cast<uint32_t>(row.body.size()), &verdict),
                    row.result)
            << row.body;
        EXPECT_CODE(verdict, row.verdict) << row.body;
    }
    uint32_t verdict = 0;
    const std::string bad = "<E><HEADER>";
    EXPECT_CODE(svc_read_error_envelope(reinterpret_cast<const uint8_t*>(bad.data()),
                                        static_cast<uint32_t>(bad.size()), &verdict) >>
                    16,
                0x9003u);
    EXPECT_CODE(svc_read_error_envelope(nullptr, 0, &verdict), kSvcBadArgument);
    EXPECT_CODE(svc_read_error_envelope(reinterpret_cast<const uint8_t*>("x"), 1, nullptr),
                kSvcBadArgument);
}

TEST_F(Status, DecodeArguments) {
    ServiceResponse response{};
    TransferInfo info{};
    EXPECT_CODE(svc_decode_response(&info, nullptr), kNetBadArgument);
    EXPECT_CODE(svc_decode_response(nullptr, &response), kSvcBadArgument);
}

TEST_F(Status, DecodeKeepsTheRawBodyWhenALayerFails) {
    std::string headers = "HTTP/1.0 200 OK\r\nX-QV-Protocol: vrsp\r\nX-QV-Compression: qv-zip\r\n";
    ServiceResponse response{};
    response.header_text = headers.data();
    uint8_t raw[] = {'n', 'o', 't', ' ', 'z', 'i', 'p', ' ', 'd', 'a', 't', 'a'};
    response.body = raw;
    response.body_length = sizeof raw;
    TransferInfo info{};
    EXPECT_CODE(svc_decode_response(&info, &response), kZipDataError);
    EXPECT_EQ(response.body, raw);
    EXPECT_EQ(response.body_length, sizeof raw);
}

}  // namespace
