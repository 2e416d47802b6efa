// One exchange against the loopback responder: key request, status rules, error envelope,
// decoding layers with their checks, and the single retry after a key refusal.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/net_errors.h"
#include "net/socket_layer.h"
#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "platform/strings.h"
#include "protocol/exchange.h"
#include "protocol/protocol_errors.h"
#include "protocol/transfer.h"
#include "support/canned_session.h"
#include "support/codes.h"
#include "support/mem_session.h"
#include "xml/xml.h"
#include "xml/xml_errors.h"
#include "xml/xml_tree_holder.h"

namespace {

// Written without white space. The tests that look at what was sent expect it with an XML
// declaration, line breaks and two-space indents.
constexpr const char* kDocument = "<REQUESTS><REQUEST CMD=\"X\" IDENT=\"x1\"></REQUEST></REQUESTS>";

class Exchange : public CannedServiceTest {
  protected:
    void SetUp() override {
        CannedServiceTest::SetUp();
        request_.method = kSvcMethodPost;
        request_.user_agent = "eZELT Online Protocol";
        request_.content_type = "application/x-qv-message";
        // Only the pointer is stored, so url_ must stay unchanged while request_ is in use.
        request_.url = url_.c_str();
        use_client_suites(&info_);
    }
    void TearDown() override {
        // Releases the strings held in info_, which is why the tests fill it with plat_strdup
        // copies and not with literals.
        svc_transfer_clear(&info_);
        // Before the base class counts the blocks still alive.
        request_doc_.reset();
        response_doc_.reset();
        CannedServiceTest::TearDown();
    }

    uint32_t exchange_text(const std::string& text, std::string* body_out = nullptr,
                           uint32_t* length_out = nullptr) {
        PlatPtr<uint8_t> body;
        uint32_t length = 0;
        uint32_t result = svc_exchange(&request_, &info_, text.c_str(),
                                       static_cast<uint32_t>(text.size()), body.out(), &length);
        if (body_out) {
            *body_out = body ? std::string(reinterpret_cast<char*>(body.get()), length) : "<none>";
        }
        if (length_out) {
            *length_out = length;
        }
        return result;
    }

    uint32_t exchange_document() {
        EXPECT_CODE(uXMLParseStr(kDocument, request_doc_.out()), kXmlOk);
        return svc_exchange_document(&request_, &info_, request_doc_.get(), response_doc_.out());
    }

    // Answers every scripted request with the given xml, encoded as asked.
    void answer_with(const std::string& xml, AnswerEncoding encoding = {}) {
        CannedService* service = service_.get();
        // The script runs later, when a request arrives, so it holds its own copies of the xml and
        // the encoding. The service is captured as a plain pointer.
        service_->set_script([service, xml, encoding](const Received& r) {
            return service->document_answer(r, xml, encoding);
        });
    }
    // Sends status, headers and body just as given, for answers that document_answer would not
    // produce.
    void answer_raw(CannedAnswer answer) {
        service_->set_script([answer](const Received&) { return answer; });
    }

    ServiceRequest request_{};
    TransferInfo info_{};
    XmlTree request_doc_;
    XmlTree response_doc_;
};

TEST_F(Exchange, KeyRequestThenDocumentBothWays) {
    answer_with("<RESPONSES><RESPONSE IDENT=\"x1\" CODE=\"10000\" SCOPE=\"I\"/></RESPONSES>");
    ASSERT_CODE(exchange_document(), kSvcOk);
    ASSERT_NE(response_doc_.get(), nullptr);
    EXPECT_STREQ(uXMLGetName(response_doc_.get()), "RESPONSES");

    auto received = service_->received();
    ASSERT_EQ(received.size(), 2u);
    const Received& key = received[0];
    EXPECT_TRUE(key.key_request);
    EXPECT_EQ(key.raw_body, "");
    EXPECT_EQ(key.header("X-QV-Protocol"), "vrsp; version=2");
    EXPECT_EQ(key.header("X-QV-Encryption"), "qv-crypt-3");
    EXPECT_EQ(key.header("X-QV-Compression"), "");
    EXPECT_EQ(key.header("X-QV-Encryption-Accept"), "");
    EXPECT_EQ(key.header("Content-Length"), "0");

    const Received& doc = received[1];
    EXPECT_FALSE(doc.key_request);
    EXPECT_EQ(doc.service_key, service_->public_key());
    EXPECT_EQ(doc.client_suite, "qv-crypt-3");
    EXPECT_EQ(doc.client_key, std::string(info_.own_public_key));
    EXPECT_EQ(doc.header("User-Agent"), "eZELT Online Protocol");
    EXPECT_EQ(doc.header("Content-Type"), "application/x-qv-message");
    EXPECT_EQ(doc.document,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<REQUESTS>\n"
              "  <REQUEST CMD=\"X\" IDENT=\"x1\"></REQUEST>\n</REQUESTS>\n");
    EXPECT_STREQ(info_.service_key, service_->public_key().c_str());
    EXPECT_EQ(plat_strlen(info_.own_private_key), 420u);
    EXPECT_EQ(request_.body, nullptr);
    EXPECT_EQ(request_.extra_headers, nullptr);
}

TEST_F(Exchange, KnownServiceKeySkipsTheKeyRequest) {
    info_.service_key = plat_strdup(service_->public_key().c_str());
    ASSERT_CODE(exchange_text("<A/>"), kSvcOk);
    EXPECT_EQ(service_->key_requests(), 0);
    EXPECT_EQ(service_->requests(), 1);
}

TEST_F(Exchange, KeyAnswerWithoutKeyStopsBeforeAnyBody) {
    CannedAnswer answer;
    answer.headers = {{"X-QV-Protocol", "vrsp"}, {"X-QV-Encryption-Accept", "qv-crypt-3"}};
    service_->set_key_answer(answer);
    EXPECT_CODE(exchange_text("<A/>"), kSvcNoServiceKey);
    EXPECT_EQ(service_->requests(), 1);
    EXPECT_EQ(info_.service_key, nullptr);
}

TEST_F(Exchange, KeyAnswerWithFailingStatusHandsBackItsBody) {
    CannedAnswer answer;
    answer.status = 503;
    answer.body = "busy";
    service_->set_key_answer(answer);
    std::string body;
    EXPECT_CODE(exchange_text("<A/>", &body), kNetHttpServerError);
    EXPECT_EQ(body, "busy");
    EXPECT_EQ(service_->requests(), 1);
}

TEST_F(Exchange, StatusRules) {
    info_.service_key = plat_strdup(service_->public_key().c_str());
    const struct {
        const char* label;
        int status;
        const char* protocol;  // null: no protocol header
        uint32_t expected;
    } rows[] = {
        {"200 without protocol header", 200, nullptr, kSvcNotProtocolAnswer},
        {"404 without protocol header", 404, nullptr, kNetHttpClientError},
        {"503 without protocol header", 503, nullptr, kNetHttpServerError},
        {"302 without protocol header", 302, nullptr, kSvcNotProtocolAnswer},
    };
    for (const auto& row : rows) {
        CannedAnswer answer;
        answer.status = row.status;
        answer.body = "raw text";
        if (row.protocol) {
            answer.headers = {{"X-QV-Protocol", row.protocol}};
        }
        answer_raw(answer);
        std::string body;
        EXPECT_CODE(exchange_text("<A/>", &body), row.expected) << row.label;
        EXPECT_EQ(body, "raw text") << row.label;
    }
}

TEST_F(Exchange, ServerErrorWithProtocolHeaderIsDecoded) {
    AnswerEncoding encoding;
    encoding.status = 500;
    answer_with("<RESPONSES/>", encoding);
    std::string body;
    uint32_t length = 0;
    ASSERT_CODE(exchange_text("<A/>", &body, &length), kSvcOk);
    // N plain bytes come back as N + 1, the last one zero.
    EXPECT_EQ(length, 13u);
    EXPECT_EQ(body, std::string("<RESPONSES/>") + '\0');
}

TEST_F(Exchange, EnvelopesOtherThanKeyRefusal) {
    info_.service_key = plat_strdup(service_->public_key().c_str());
    const struct {
        const char* header;
        const char* code;
    } rows[] = {{"X-QV-Compression", "50003"}, {"X-QV-Encryption", "50004"}, {"Other", "1"}};
    for (const auto& row : rows) {
        answer_raw(service_->envelope_answer(row.header, row.code));
        EXPECT_CODE(exchange_text("<A/>"), kSvcErrorEnvelope) << row.header;
    }
    CannedAnswer unreadable;
    unreadable.headers = {{"X-QV-Protocol", "VEMP"}};
    unreadable.body = "not xml";
    answer_raw(unreadable);
    EXPECT_CODE(exchange_text("<A/>"), kSvcErrorEnvelope);
}

TEST_F(Exchange, KeyRefusalRetriesOnceWithTheOfferedKey) {
    info_.service_key = plat_strdup(service_->public_key().c_str());
    service_->refuse_next(1);
    ASSERT_CODE(exchange_document(), kSvcOk);
    auto received = service_->received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_NE(received[0].service_key, received[1].service_key);
    EXPECT_EQ(received[1].service_key, service_->public_key());
    EXPECT_NE(received[0].raw_body, received[1].raw_body);
    EXPECT_EQ(received[1].document,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<REQUESTS>\n"
              "  <REQUEST CMD=\"X\" IDENT=\"x1\"></REQUEST>\n</REQUESTS>\n");
    EXPECT_STREQ(info_.service_key, service_->public_key().c_str());
}

TEST_F(Exchange, SecondKeyRefusalIsReturned) {
    info_.service_key = plat_strdup(service_->public_key().c_str());
    service_->refuse_next(2);
    EXPECT_CODE(exchange_document(), kSvcKeyRefused);
    EXPECT_EQ(service_->requests(), 2);
    EXPECT_EQ(response_doc_.get(), nullptr);
}

TEST_F(Exchange, AnswerForAnotherKeyIsRefusedButCaseIsIgnored) {
    ASSERT_CODE(svc_make_own_keys(&info_), kSvcOk);
    info_.service_key = plat_strdup(service_->public_key().c_str());
    std::string lower = info_.own_public_key;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    ASSERT_NE(lower, std::string(info_.own_public_key)) << "key text has no letters";
    AnswerEncoding echo_lower;
    echo_lower.echoed_key = lower;
    answer_with("<RESPONSES/>", echo_lower);
    EXPECT_CODE(exchange_text("<A/>"), kSvcOk);

    AnswerEncoding other_key;
    other_key.echoed_key = service_->public_key();
    answer_with("<RESPONSES/>", other_key);
    std::string body;
    EXPECT_CODE(exchange_text("<A/>", &body), kSvcKeyRefused);
    EXPECT_EQ(body.substr(0, 4), "XQVC");  // the body as it arrived
}

TEST_F(Exchange, LayerChecks) {
    info_.service_key = plat_strdup(service_->public_key().c_str());
    const struct {
        const char* label;
        const char* compression_type;
        const char* compression_check;
        const char* encryption_type;
        const char* encryption_check;
        uint32_t expected;
    } rows[] = {
        {"both good", "qv-crc32", "checksum type qv-crc32", "qv-md5", "CHECKSUM TYPE QV-MD5",
         kSvcOk},
        {"compression check wrong", "qv-crc32", "1234", "", "", kSvcDecompressedCheckFailed},
        {"compression check type unknown", "sha1", "checksum type sha1", "", "",
         kSvcDecompressedCheckFailed},
        {"encryption check wrong", "", "", "qv-md5", "checksum type qv-crc32",
         kSvcDecipheredCheckFailed},
    };
    for (const auto& row : rows) {
        AnswerEncoding e;
        e.compression_check_type = row.compression_type;
        e.compression_check = row.compression_check;
        e.encryption_check_type = row.encryption_type;
        e.encryption_check = row.encryption_check;
        answer_with("<RESPONSES/>", e);
        EXPECT_CODE(exchange_text("<A/>"), row.expected) << row.label;
    }
}

TEST_F(Exchange, UnknownCompressionInTheAnswer) {
    info_.service_key = plat_strdup(service_->public_key().c_str());
    AnswerEncoding e;
    e.compression = "gzip";
    answer_with("<RESPONSES/>", e);
    EXPECT_CODE(exchange_text("<A/>"), kZipUnknownCompression);
}

TEST_F(Exchange, PlainAnswerWithoutLayers) {
    info_.service_key = plat_strdup(service_->public_key().c_str());
    AnswerEncoding e;
    e.compress = false;
    e.encipher = false;
    answer_with("<RESPONSES>&amp;</RESPONSES>", e);
    std::string body;
    ASSERT_CODE(exchange_text("<A/>", &body), kSvcOk);
    EXPECT_EQ(body, std::string("<RESPONSES>&amp;</RESPONSES>") + '\0');
}

TEST_F(Exchange, AnswerWithoutBodyLeavesTheDocumentOut) {
    CannedAnswer answer;
    answer.headers = {{"X-QV-Protocol", "vrsp"}};
    answer_raw(answer);
    info_.service_key = plat_strdup(service_->public_key().c_str());
    uXMLElement* marker = reinterpret_cast<uXMLElement*>(0x1);
    uXMLElement* out = marker;
    ASSERT_CODE(uXMLParseStr(kDocument, request_doc_.out()), kXmlOk);
    EXPECT_CODE(svc_exchange_document(&request_, &info_, request_doc_.get(), &out), kSvcOk);
    EXPECT_EQ(out, marker);
}

TEST_F(Exchange, OfferedKeyIsAdoptedEvenFromAFailedAnswer) {
    // Sent without encryption, so the responder hands the body to the script as it is.
    plat_free(info_.encryption);
    info_.encryption = nullptr;
    info_.service_key = plat_strdup("stale");
    CannedAnswer answer;
    answer.status = 500;
    answer.headers = {{"X-QV-Encryption-Accept", "qv-crypt-3; key=FRESH"}};
    answer_raw(answer);
    EXPECT_CODE(exchange_text("<A/>"), kNetHttpServerError);
    EXPECT_STREQ(info_.encryption, "qv-crypt-3");
    EXPECT_STREQ(info_.service_key, "FRESH");
}

TEST_F(Exchange, ArgumentsAndTransportFailure) {
    uint8_t* body = nullptr;
    uint32_t length = 0;
    EXPECT_CODE(svc_exchange(nullptr, &info_, "x", 1, &body, &length), kSvcBadArgument);
    EXPECT_CODE(svc_exchange(&request_, nullptr, "x", 1, &body, &length), kSvcBadArgument);
    int port = service_->port();
    service_.reset();
    std::string closed = "http://127.0.0.1:" + std::to_string(port) + "/vrsp/1.0";
    request_.url = closed.c_str();
    uint32_t result = svc_exchange(&request_, &info_, "x", 1, &body, &length);
    // Whichever code of the network area the closed port gives.
    EXPECT_EQ(result >> 16, kNetNoMemory >> 16) << code_text(result).text;
    EXPECT_EQ(body, nullptr);
}

}  // namespace
