// Hundreds of requests the service cannot read: raw bytes, random bodies, cut and damaged
// containers, broken XML, unusable headers. Each gets an answer (or a closed connection for
// bytes that are not HTTP at all), and a good client is served afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <random>

#include "crypto/crypt.h"
#include "crypto/crypto_errors.h"
#include "opaque/opaque.h"
#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "protocol/protocol_errors.h"
#include "protocol/qvzip.h"
#include "service/support/raw_requests.h"
#include "service/support/service_fixture.h"
#include "support/codes.h"

namespace {

using ::testing::HasSubstr;

constexpr const char* kValidDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<REQUESTS>\n  <REQUEST CMD=\"REGISTER\" "
    "IDENT=\"register1\" OUTPUT=\"USER_ID\">\n    <CLIENT>\n      <IDENT>1234</IDENT>\n      "
    "<IDENT_TAG>t</IDENT_TAG>\n    </CLIENT>\n  </REQUEST>\n</REQUESTS>\n";

class ServiceGarbage : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        start_service({"--max-body", "65536"});
        client_ = std::make_unique<httplib::Client>("127.0.0.1", service_.port());
        client_->set_read_timeout(10);
    }

    httplib::Result post(const httplib::Headers& headers, const std::string& body) {
        return client_->Post("/vrsp/1.0", headers, body, "application/x-qv-message");
    }

    std::string service_key() { return offered_key(*client_); }

    std::string random_bytes(size_t length) {
        std::string bytes(length, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random_() & 0xFF);
        }
        return bytes;
    }

    std::string seal(const std::string& key, const std::string& plain) {
        return sealed_body(key, plain);
    }

    bool raw_exchange(const std::string& bytes, std::string* answer) {
        return ::raw_exchange(service_.port(), bytes, answer);
    }

    std::unique_ptr<httplib::Client> client_;
    std::mt19937 random_{20240611};
    const httplib::Headers sealed_headers_ = {{"X-QV-Protocol", "vrsp; version=2"},
                                              {"X-QV-Compression", "qv-zip"}};
};

void expect_envelope(const httplib::Result& answer, const char* header, const char* code) {
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(answer->get_header_value("X-QV-Protocol"), "vemp; version=2");
    EXPECT_THAT(answer->get_header_value("X-QV-Encryption-Accept"), HasSubstr("key="));
    EXPECT_THAT(answer->body, HasSubstr(std::string("<HEADER>") + header + "</HEADER>"));
    EXPECT_THAT(answer->body, HasSubstr(std::string("<CODE>") + code + "</CODE>"));
}

// The plain text of an answer that was compressed but not enciphered.
std::string unzip(const httplib::Result& answer) {
    if (!answer || answer->body.empty()) {
        return {};
    }
    PlatPtr<uint8_t> plain;
    uint32_t plain_length = 0;
    if (qvzip_decompress("qv-zip", reinterpret_cast<const uint8_t*>(answer->body.data()),
                         static_cast<uint32_t>(answer->body.size()), plain.out(), &plain_length)) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(plain.get()), plain_length);
}

TEST_F(ServiceGarbage, SurvivesHundredsOfMalformedRequests) {
    const std::string key = service_key();
    ASSERT_EQ(key.size(), kPublicKeyTextLength);
    httplib::Headers for_our_key = sealed_headers_;
    for_our_key.emplace("X-QV-Encryption", "qv-crypt-3; key=" + key);

    // Bytes that are not HTTP, and HTTP heads followed by noise.
    for (int i = 0; i < 80; ++i) {
        std::string bytes = random_bytes(1 + random_() % 1500);
        if (i % 2 == 1) {
            bytes = "POST /vrsp/1.0 HTTP/1.0\r\n" + bytes;
        }
        std::string answer;
        EXPECT_TRUE(raw_exchange(bytes, &answer)) << "connection " << i << " left open";
        if (!answer.empty()) {
            EXPECT_EQ(answer.rfind("HTTP/1.1 4", 0), 0u) << answer.substr(0, 40);
        }
    }
    // Random bodies claiming to be containers for the service's key.
    for (int i = 0; i < 80; ++i) {
        expect_envelope(post(for_our_key, random_bytes(1 + random_() % 4000)), "X-QV-Encryption",
                        "50001");
    }
    // Real containers, cut short or with one byte changed.
    const std::string sealed = seal(key, kValidDocument);
    for (int i = 0; i < 60; ++i) {
        std::string damaged = sealed;
        if (i % 2 == 0) {
            damaged.resize(1 + random_() % (sealed.size() - 1));
        } else {
            damaged[36 + random_() % (sealed.size() - 36)] ^=
                static_cast<char>(1 + random_() % 255);
        }
        expect_envelope(post(for_our_key, damaged), "X-QV-Encryption", "50001");
    }
    // Compressed but broken XML; without an announced key the answer comes back unenciphered.
    const std::string document = kValidDocument;
    for (int i = 0; i < 60; ++i) {
        std::string broken = document.substr(0, 1 + random_() % (document.size() - 14));
        if (i % 3 == 0) {
            broken.insert(random_() % broken.size(), "<&\x01<");
        }
        PlatPtr<uint8_t> zipped;
        uint32_t zipped_length = 0;
        ASSERT_CODE(
            qvzip_compress("qv-zip", reinterpret_cast<const uint8_t*>(broken.data()),
                           static_cast<uint32_t>(broken.size()), zipped.out(), &zipped_length),
            kSvcOk);
        httplib::Result answer = post(
            sealed_headers_, std::string(reinterpret_cast<char*>(zipped.get()), zipped_length));
        zipped.reset();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        std::string text = unzip(answer);
        EXPECT_THAT(text, HasSubstr("<ERROR>")) << broken;
        EXPECT_THAT(text, HasSubstr("<CODE>40000</CODE>"));
    }
    // Bodies that are not qv-zip at all.
    for (int i = 0; i < 20; ++i) {
        std::string body = i % 2 ? random_bytes(1 + random_() % 300) : "7fffffff" + random_bytes(9);
        expect_envelope(post(sealed_headers_, body), "X-QV-Compression", "50001");
    }

    // Headers the service cannot work with.
    httplib::Result answer = post({}, kValidDocument);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    EXPECT_FALSE(answer->has_header("X-QV-Protocol"));
    answer = post({{"X-QV-Protocol", "vemp"}}, kValidDocument);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    expect_envelope(post({{"X-QV-Protocol", "vrsp"}, {"X-QV-Encryption", "qv-crypt-1"}}, ""),
                    "X-QV-Encryption", "50004");
    expect_envelope(post({{"X-QV-Protocol", "vrsp"}, {"X-QV-Encryption-Accept", "rot13; key=x"}},
                         kValidDocument),
                    "X-QV-Encryption", "50004");
    expect_envelope(post({{"X-QV-Protocol", "vrsp"}, {"X-QV-Compression", "gzip"}}, "abc"),
                    "X-QV-Compression", "50004");
    // A body enciphered for a key that is not the service's gets the key-refused envelope.
    std::string stale = key;
    stale[kPublicKeyTextLength - 1] = stale[kPublicKeyTextLength - 1] == '0' ? '1' : '0';
    httplib::Headers for_stale_key = sealed_headers_;
    for_stale_key.emplace("X-QV-Encryption", "qv-crypt-3; key=" + stale);
    expect_envelope(post(for_stale_key, sealed), "X-QV-Encryption", "50003");
    // Over the body bound, another path, another method.
    answer = post(sealed_headers_, std::string(65537, 'x'));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 413);
    answer = client_->Post("/elsewhere", kValidDocument, "text/xml");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
    answer = client_->Get("/vrsp/1.0");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);

    // Still serving, and a good client gets through.
    ASSERT_TRUE(service_.running());
    begin_cycle();
    SubmitOutcome outcome = submit("<after>the storm</after>");
    EXPECT_EQ(outcome.code, 0u);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].payload, "<after>the storm</after>");

    std::string log = service_.log();
    EXPECT_THAT(log, HasSubstr("body does not open"));
    EXPECT_THAT(log, HasSubstr("bad XML"));
    EXPECT_THAT(log, HasSubstr("refused: HTTP 413"));
    // The service never writes key texts into its log.
    EXPECT_EQ(log.find(key.substr(20, 64)), std::string::npos);
}

}  // namespace
