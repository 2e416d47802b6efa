// Whole opaque submissions against the loopback responder: registration, hello, the payload
// as it arrives, kept keys within a cycle, failures and the response text, the proxy.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "net/socket_layer.h"
#include "opaque/opaque.h"
#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "protocol/protocol_errors.h"
#include "support/canned_session.h"
#include "support/codes.h"
#include "support/files.h"
#include "support/mem_session.h"

namespace {

const std::string kPayload =
    "<TRACK_SUBMIT a=\"1\">Caf\xc3\xa9 & \"Cr\xc3\xa8me\" 'x' > y</TRACK_SUBMIT>";

class Submit : public CannedServiceTest {
  protected:
    void SetUp() override {
        CannedServiceTest::SetUp();
        ASSERT_CODE(QVOSIFInitialize(), kSvcOk);
    }
    void TearDown() override {
        // Start and stop always succeed; the cases check what the calls between them do.
        (void)QVOSIFShutdown();
        // Before the base class counts the blocks still alive.
        text_.reset();
        CannedServiceTest::TearDown();
    }
    uint32_t submit(const std::string& payload = kPayload, const char* url = nullptr) {
        text_.reset();
        code_ = 0xFFFF;
        return QVOSIFSubmit("TRACK_SUBMIT", "", "sub-2024-1", "PREDEF-ENTITY", payload.data(),
                            static_cast<uint32_t>(payload.size()), url ? url : url_.c_str(), &code_,
                            text_.out());
    }
    std::vector<Received> documents() const {
        std::vector<Received> out;
        for (const Received& r : service_->received()) {
            if (!r.key_request)
                out.push_back(r);
        }
        return out;
    }

    uint32_t code_ = 0;
    PlatPtr<char> text_;
};

TEST_F(Submit, FirstSubmissionRegistersThenSendsSubmitWithHello) {
    ASSERT_CODE(QVOSIFSetValidationInfo(nullptr, nullptr, "8124", "ctag", "11.0.5"), kSvcOk);
    AnswerPlan p;
    p.user_ident = "u-31";
    p.user_tag = "utag-31";
    p.codes = {{"SUBMIT", "10003"}};
    plan(p);
    ASSERT_CODE(submit(), kSvcOk);
    EXPECT_EQ(code_, 3u);
    EXPECT_EQ(service_->key_requests(), 1);
    auto docs = documents();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_FALSE(request_ident(docs[0].document, "REGISTER").empty());
    // The SUBMIT + HELLO document arrives exactly as the fixture, idents aside.
    std::string got = docs[1].document;
    got = std::regex_replace(got, std::regex("IDENT=\"opaquesubmit[0-9]+\""),
                             "IDENT=\"opaquesubmit1234\"");
    got = std::regex_replace(got, std::regex("IDENT=\"hello[0-9]+\""), "IDENT=\"hello77\"");
    EXPECT_EQ(got, read_fixture("protocol/submit_hello_request.xml"));
    // So do its X-QV headers, keys aside.
    const Received& r = docs[1];
    std::string headers = "X-QV-Protocol: " + r.header("X-QV-Protocol") + "\r\n" +
                          "X-QV-Compression: " + r.header("X-QV-Compression") + "\r\n" +
                          "X-QV-Encryption: " + r.header("X-QV-Encryption") + "\r\n" +
                          "X-QV-Encryption-Accept: " + r.header("X-QV-Encryption-Accept") + "\r\n";
    std::string expected = read_fixture("protocol/request_headers.txt");
    expected =
        std::regex_replace(expected, std::regex("key=0123[0-9A-F]+"), "key=" + r.service_key);
    expected = std::regex_replace(expected, std::regex("key=FEDC[0-9A-F]+"), "key=" + r.client_key);
    EXPECT_EQ(headers, expected);
    EXPECT_EQ(r.header("User-Agent"), "eZELT Online Protocol");
    EXPECT_EQ(r.header("Content-Type"), "application/x-qv-message");
    // The response text is the whole answer, HELLO RESPONSE taken out.
    ASSERT_NE(text_.get(), nullptr);
    std::string text = text_.get();
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<RESPONSES>\n", 0), 0u);
    EXPECT_NE(text.find("CODE=\"10003\""), std::string::npos);
    EXPECT_EQ(text.find("SESSION_ID"), std::string::npos);
}

TEST_F(Submit, SecondSubmissionInheritsKeysAndSession) {
    ASSERT_CODE(QVOSIFSetValidationInfo("u1", "t1", "8124", "ctag", "11.0.5"), kSvcOk);
    ASSERT_CODE(submit(), kSvcOk);
    ASSERT_CODE(submit("second"), kSvcOk);
    EXPECT_EQ(service_->key_requests(), 1);
    auto docs = documents();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(request_ident(docs[0].document, "REGISTER"), "");
    EXPECT_EQ(docs[0].document.find("<SESSION_ID>"), std::string::npos);
    EXPECT_NE(docs[1].document.find("<SESSION_ID>session-1</SESSION_ID>"), std::string::npos);
    EXPECT_NE(docs[1].document.find(">second</DATA>"), std::string::npos);
    // A fresh pair is announced each time; the service key is the kept one.
    EXPECT_NE(docs[0].client_key, docs[1].client_key);
    EXPECT_EQ(docs[0].service_key, docs[1].service_key);
}

TEST_F(Submit, NewCycleStartsOver) {
    ASSERT_CODE(QVOSIFSetValidationInfo(nullptr, nullptr, "8124", "ctag", "11.0.5"), kSvcOk);
    ASSERT_CODE(submit(), kSvcOk);
    // Start and stop always succeed; the cases check what the calls between them do.
    (void)QVOSIFShutdown();
    ASSERT_CODE(QVOSIFInitialize(), kSvcOk);
    ASSERT_CODE(QVOSIFSetValidationInfo(nullptr, nullptr, "8124", "ctag", "11.0.5"), kSvcOk);
    ASSERT_CODE(submit(), kSvcOk);
    EXPECT_EQ(service_->key_requests(), 2);
    auto docs = documents();
    ASSERT_EQ(docs.size(), 4u);
    EXPECT_FALSE(request_ident(docs[2].document, "REGISTER").empty());
}

TEST_F(Submit, RefusedCommandHandsBackTheAnswerAndKeepsNoKeys) {
    ASSERT_CODE(QVOSIFSetValidationInfo("u1", "t1", "8124", "ctag", "11.0.5"), kSvcOk);
    AnswerPlan p;
    p.codes = {{"SUBMIT", "30001"}};
    plan(p);
    EXPECT_CODE(submit(), kSvcCommandFailed30001);
    EXPECT_EQ(code_, 8u);
    ASSERT_NE(text_.get(), nullptr);
    EXPECT_NE(std::string(text_.get()).find("CODE=\"30001\""), std::string::npos);
    plan(AnswerPlan{});
    ASSERT_CODE(submit(), kSvcOk);
    EXPECT_EQ(service_->key_requests(), 2) << "nothing was kept from the failed submission";
}

TEST_F(Submit, ScopeRefusalLeavesTheResultCodeAlone) {
    ASSERT_CODE(QVOSIFSetValidationInfo("u1", "t1", "8124", "ctag", "11.0.5"), kSvcOk);
    AnswerPlan p;
    p.scope = "REQUEST";
    plan(p);
    EXPECT_CODE(submit(), kSvcRequestRefused);
    EXPECT_EQ(code_, 0xFFFFu);
}

TEST_F(Submit, KeyRotationRetriesOnceThenGivesUp) {
    ASSERT_CODE(QVOSIFSetValidationInfo("u1", "t1", "8124", "ctag", "11.0.5"), kSvcOk);
    service_->refuse_next(1);
    ASSERT_CODE(submit(), kSvcOk);
    auto received = service_->received();
    ASSERT_EQ(received.size(), 3u);  // key request, refused body, the same body again
    EXPECT_TRUE(received[0].key_request);
    EXPECT_EQ(received[1].document, "") << "refused before it was read";
    EXPECT_NE(received[2].document.find("CMD=\"SUBMIT\""), std::string::npos);
    EXPECT_NE(received[1].service_key, received[2].service_key);
    service_->refuse_next(2);
    EXPECT_CODE(submit(), kSvcKeyRefused);
    EXPECT_EQ(text_.get(), nullptr);
}

// The responder's key may change under a client at any moment, as a service's does: each
// upload then goes through with the key it is offered, or gives up after the one retry.
TEST_F(Submit, KeysRotatingWhileUploadsAreServedAreTakenOrRefusedWhole) {
    ASSERT_CODE(QVOSIFSetValidationInfo("u1", "t1", "8124", "ctag", "11.0.5"), kSvcOk);
    std::atomic<bool> uploading{true};
    std::thread rotations([this, &uploading] {
        while (uploading.load()) {
            service_->rotate_key();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (int i = 0; i < 10; ++i) {
        const uint32_t rc = submit();
        EXPECT_TRUE(rc == kSvcOk || rc == kSvcKeyRefused) << code_text(rc).text;
    }
    uploading.store(false);
    rotations.join();
}

TEST_F(Submit, ErrorDocumentIsPassedOnWithItsText) {
    ASSERT_CODE(QVOSIFSetValidationInfo("u1", "t1", "8124", "ctag", "11.0.5"), kSvcOk);
    service_->set_script([this](const Received& r) {
        return service_->document_answer(r, "<ERROR><CODE>50002</CODE></ERROR>");
    });
    EXPECT_CODE(submit(), kSvcErrorDocument50002);
    EXPECT_EQ(text_.get(), nullptr) << "the HELLO check fails before a document is handed back";
}

TEST_F(Submit, ArgumentErrorsSendNothing) {
    ASSERT_CODE(QVOSIFSetValidationInfo("u1", "t1", "8124", "ctag", "11.0.5"), kSvcOk);
    uint32_t code = 0;
    EXPECT_CODE(QVOSIFSubmit("T", "", "s", "E", "p", 0, url_.c_str(), &code, nullptr),
                kSvcBadArgument);
    EXPECT_CODE(QVOSIFSubmit(nullptr, "", "s", "E", "p", 1, url_.c_str(), &code, nullptr),
                kSvcBadArgument);
    EXPECT_CODE(QVOSIFSubmit("T", "", "s", nullptr, "p", 1, url_.c_str(), &code, nullptr),
                kSvcBadArgument);
    EXPECT_CODE(QVOSIFSubmit("T", "", "s", "E", nullptr, 1, url_.c_str(), &code, nullptr),
                kSvcBadArgument);
    EXPECT_CODE(QVOSIFSubmit("T", "", "s", "E", "p", 1, url_.c_str(), nullptr, nullptr),
                kSvcBadArgument);
    EXPECT_EQ(service_->requests(), 0);
}

TEST_F(Submit, ThroughAProxyWithBasicCredentials) {
    ASSERT_CODE(QVOSIFSetValidationInfo("u1", "t1", "8124", "ctag", "11.0.5"), kSvcOk);
    ASSERT_CODE(
        QVOSIFSetProxyInfo("127.0.0.1", static_cast<uint16_t>(service_->port()), "alice", "s3cret"),
        kSvcOk);
    ASSERT_CODE(submit(kPayload, "http://service.example/vrsp/1.0"), kSvcOk);
    auto received = service_->received();
    ASSERT_EQ(received.size(), 2u);
    for (const Received& r : received) {
        EXPECT_EQ(r.target, "http://service.example/vrsp/1.0");
        EXPECT_EQ(r.host, "service.example");
        EXPECT_EQ(r.header("Proxy-Authorization"), "Basic YWxpY2U6czNjcmV0");
    }
}

TEST_F(Submit, ProxyWithoutCredentialsSendsNoAuthorisation) {
    ASSERT_CODE(QVOSIFSetValidationInfo("u1", "t1", "8124", "ctag", "11.0.5"), kSvcOk);
    ASSERT_CODE(
        QVOSIFSetProxyInfo("127.0.0.1", static_cast<uint16_t>(service_->port()), nullptr, nullptr),
        kSvcOk);
    ASSERT_CODE(submit(kPayload, "http://service.example/vrsp/1.0"), kSvcOk);
    EXPECT_EQ(service_->received().back().header("Proxy-Authorization"), "");
    // An empty host switches the proxy off again.
    ASSERT_CODE(QVOSIFSetProxyInfo("", 0, nullptr, nullptr), kSvcOk);
    ASSERT_CODE(submit(), kSvcOk);
    EXPECT_EQ(service_->received().back().target, "/vrsp/1.0");
}

TEST_F(Submit, ShutdownWithoutInitialiseChangesNothing) {
    // Start and stop always succeed; the cases check what the calls between them do.
    (void)QVOSIFShutdown();
    EXPECT_CODE(QVOSIFShutdown(), kSvcOk);  // not started now: nothing to do
    ASSERT_CODE(QVOSIFSetValidationInfo("u1", "t1", "8124", "ctag", "11.0.5"), kSvcOk);
    EXPECT_CODE(QVOSIFShutdown(), kSvcOk);
    ASSERT_CODE(submit(), kSvcOk);
    EXPECT_EQ(request_ident(documents()[0].document, "REGISTER"), "")
        << "the identity survived the shutdown that had nothing to shut";
    ASSERT_CODE(QVOSIFInitialize(), kSvcOk);
}

TEST_F(Submit, ValidationInfoReplacesSessionAndUser) {
    ASSERT_CODE(QVOSIFSetValidationInfo("u1", "t1", "8124", "ctag", "11.0.5"), kSvcOk);
    ASSERT_CODE(submit(), kSvcOk);
    ASSERT_CODE(QVOSIFSetValidationInfo(nullptr, nullptr, "8124", "ctag", "11.0.5"), kSvcOk);
    ASSERT_CODE(submit(), kSvcOk);
    auto docs = documents();
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_FALSE(request_ident(docs[1].document, "REGISTER").empty());
    EXPECT_EQ(docs[2].document.find("<SESSION_ID>"), std::string::npos);
}

#ifdef WOM_TEST_HOOKS
TEST_F(Submit, SettingsReportFailedCopies) {
    plat_test_fail_allocation(2, false);
    EXPECT_CODE(QVOSIFSetProxyInfo("127.0.0.1", 1, "alice", "pw"), kQvosifCopyFailed);
    plat_test_clear_allocation_failure();
    // A half-copied identity is dropped whole, so nobody greets as a user without its client.
    plat_test_fail_allocation(3, false);
    EXPECT_CODE(QVOSIFSetValidationInfo("u1", "t1", "8124", "ctag", "11.0.5"), kSvcNoMemory);
    plat_test_clear_allocation_failure();
    ASSERT_CODE(QVOSIFSetProxyInfo(nullptr, 0, nullptr, nullptr), kSvcOk);
    ASSERT_CODE(submit(), kSvcOk);
    EXPECT_FALSE(request_ident(documents()[0].document, "REGISTER").empty());
    EXPECT_EQ(documents()[0].document.find("<CLIENT>"), std::string::npos);
}

// Any allocation of a whole cycle may fail: the result is a code, never a crash or a leak. The
// responder shares the counter, so some steps fail on its side instead; that is fine too.
TEST_F(Submit, AllocationFailureWalk) {
    // Start and stop always succeed; the cases check what the calls between them do.
    (void)QVOSIFShutdown();
    plat_test_reset_allocation_count();
    (void)QVOSIFInitialize();
    ASSERT_CODE(QVOSIFSetValidationInfo("u1", "t1", "8124", "ctag", "11.0.5"), kSvcOk);
    ASSERT_CODE(submit(), kSvcOk);
    (void)QVOSIFShutdown();
    text_.reset();
    const uint32_t total = plat_test_allocation_count();
    ASSERT_GT(total, 20u);
    int failures = 0;
    for (uint32_t n = 1; n <= total; ++n) {
        int32_t live = plat_test_live_blocks();
        // Start and stop always succeed; the cases check what the calls between them do.
        (void)QVOSIFInitialize();
        plat_test_fail_allocation(n, false);
        uint32_t result = QVOSIFSetValidationInfo("u1", "t1", "8124", "ctag", "11.0.5");
        if (result == 0) {
            result = submit();
        }
        plat_test_clear_allocation_failure();
        failures += result != 0;
        text_.reset();
        // Start and stop always succeed; the cases check what the calls between them do.
        (void)QVOSIFShutdown();
        EXPECT_EQ(plat_test_live_blocks(), live)
            << "allocation " << n << ", result " << code_text(result).text;
    }
    EXPECT_GT(failures, 0);
    // Start and stop always succeed; the cases check what the calls between them do.
    (void)QVOSIFInitialize();
}
#endif

}  // namespace
