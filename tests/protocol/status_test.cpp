// Whether an answer is usable, judged from its parsed protocol header and status line, and the
// reading of the "vemp" error envelope.
#include <gtest/gtest.h>

#include <string>

#include "protocol/exchange.h"
#include "protocol/protocol_errors.h"
#include "protocol/transfer.h"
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

// A protocol name other than vemp, even an empty one, is accepted whatever the status says: vrsp
// with 500 gives 0. With no protocol at all the status picks the error: 4xx gives 0x90080128, 5xx
// gives 0x90080129 and the rest, 200 included, 0x9017012C. For vemp the body decides, and what is
// not a key refusal becomes 0x9017054A. The row with 500030 shows that the code is compared whole,
// not by its first digits.
TEST_F(Status, Table) {
    const struct {
        const char* protocol;
        const char* status;
        std::string body;
        uint32_t expected;
    } rows[] = {
        {"vrsp", "500 Internal", "", 0},
        {"", "404 Not Found", "", 0},
        {"anything", nullptr, "", 0},
        {nullptr, "200 OK", "", 0x9017012C},
        {nullptr, "301 Moved", "", 0x9017012C},
        {nullptr, "404 Not Found", "", 0x90080128},
        {nullptr, "499", "", 0x90080128},
        {nullptr, "500 Internal", "", 0x90080129},
        {nullptr, "OK", "", 0x9017012C},
        {nullptr, nullptr, "", 0x9017012C},
        {"vemp", "200 OK", kKeyRefused, 0x90170501},
        {"VEMP", "200 OK", kKeyRefused, 0x90170501},
        {"vemp", "200 OK", "<ERROR><HEADER>x-qv-encryption</HEADER><CODE>50003</CODE></ERROR>",
         0x90170501},
        {"vemp", "200 OK", "<ERROR><HEADER>X-QV-Encryption</HEADER><CODE>500030</CODE></ERROR>",
         0x9017054A},
        {"vemp", "200 OK", "<ERROR><HEADER>X-QV-Compression</HEADER><CODE>50003</CODE></ERROR>",
         0x9017054A},
        {"vemp", "200 OK", "<ERROR><CODE>50003</CODE></ERROR>", 0x9017054A},
        {"vemp", "200 OK", "not a document", 0x9017054A},
        {"vemp", "200 OK", "", 0x9017054A},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(status_of(row.protocol, row.status, row.body), row.expected)
            << (row.protocol ? row.protocol : "(none)") << " / "
            << (row.status ? row.status : "(none)") << " / " << row.body;
    }
    EXPECT_EQ(svc_check_status(nullptr, nullptr, 0), 0x90080004u);
}

// The result tells whether the envelope could be read, the verdict what it says. An unrecognised
// header name therefore gives 0 and no verdict. CODE is required for the encryption header but not
// for compression, and the root element's name plays no part.
TEST_F(Status, EnvelopeVerdicts) {
    const struct {
        std::string body;
        uint32_t result;
        uint32_t verdict;  // 0: left unset
    } rows[] = {
        {kKeyRefused, 0, 0x90170501},
        {"<E><HEADER>X-QV-Encryption</HEADER><CODE>1</CODE></E>", 0, 0x90170549},
        {"<E><HEADER>X-QV-COMPRESSION</HEADER></E>", 0, 0x90170548},
        {"<E><HEADER>X-QV-Protocol</HEADER></E>", 0, 0},
        {"<E><HEADER>X-QV-Encryption</HEADER></E>", 0x90170281, 0},
        {"<E><HEADER></HEADER></E>", 0x90170281, 0},
        {"<E/>", 0x90170281, 0},
    };
    for (const auto& row : rows) {
        // Set to zero for each row, so that a verdict left unset cannot be mistaken for that of
        // the row before.
        uint32_t verdict = 0;
        EXPECT_EQ(svc_read_error_envelope(reinterpret_cast<const uint8_t*>(row.body.data()),
                                          static_cast<uint32_t>(row.body.size()), &verdict),
                  row.result)
            << row.body;
        EXPECT_EQ(verdict, row.verdict) << row.body;
    }
    uint32_t verdict = 0;
    const std::string bad = "<E><HEADER>";
    // Only the upper half is compared: a body that does not parse passes on the XML layer's own
    // error, and any code of the form 0x9003xxxx will do.
    EXPECT_EQ(svc_read_error_envelope(reinterpret_cast<const uint8_t*>(bad.data()),
                                      static_cast<uint32_t>(bad.size()), &verdict) >>
                  16,
              0x9003u);
    EXPECT_EQ(svc_read_error_envelope(nullptr, 0, &verdict), 0x90170004u);
    EXPECT_EQ(svc_read_error_envelope(reinterpret_cast<const uint8_t*>("x"), 1, nullptr),
              0x90170004u);
}

TEST_F(Status, DecodeArguments) {
    ServiceResponse response{};
    TransferInfo info{};
    // The two null cases have different codes, so the arguments cannot be swapped unnoticed.
    EXPECT_EQ(svc_decode_response(&info, nullptr), 0x90080004u);
    EXPECT_EQ(svc_decode_response(nullptr, &response), 0x90170004u);
}

// The headers announce qv-zip over bytes that are not compressed, so decoding stops in that layer.
TEST_F(Status, DecodeKeepsTheRawBodyWhenALayerFails) {
    std::string headers = "HTTP/1.0 200 OK\r\nX-QV-Protocol: vrsp\r\nX-QV-Compression: qv-zip\r\n";
    ServiceResponse response{};
    response.header_text = headers.data();
    // A stack array, so the decoder must neither free nor replace it on failure; pointer and
    // length are both checked afterwards. The text is 12 bytes long.
    uint8_t raw[] = {'n', 'o', 't', ' ', 'z', 'i', 'p', ' ', 'd', 'a', 't', 'a'};
    response.body = raw;
    response.body_length = sizeof raw;
    TransferInfo info{};
    EXPECT_EQ(svc_decode_response(&info, &response), 0x90150441u);
    EXPECT_EQ(response.body, raw);
    EXPECT_EQ(response.body_length, sizeof raw);
}

}  // namespace
