// ProtocolService::handle in process, over a store in memory: documents a hostile client could
// send, and the bounds the journal keeps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "protocol/qvzip.h"
#include "protocol_service.h"
#include "support/codes.h"
#include "support/mem_session.h"
#include "xml/xml.h"
#include "xml/xml_errors.h"
#include "xml/xml_tree_holder.h"

namespace {

using ::testing::HasSubstr;

constexpr const char* kRegister =
    "<REQUESTS><REQUEST CMD=\"REGISTER\" IDENT=\"r1\"><CLIENT><IDENT>1234</IDENT>"
    "<IDENT_TAG>t</IDENT_TAG><APP_VER>1</APP_VER></CLIENT></REQUEST></REQUESTS>";

class ServiceHandle : public MemSession {
  protected:
    void SetUp() override {
        MemSession::SetUp();
        std::string error;
        store_ = Store::open(":memory:", &error);
        ASSERT_TRUE(store_) << error;
        service_ = std::make_unique<ProtocolService>(options_, *store_);
        ASSERT_EQ(service_->start(), 0u);
    }
    void TearDown() override {
        service_.reset();
        store_.reset();
        MemSession::TearDown();
    }

    // A plain request document, neither compressed nor enciphered.
    WireAnswer post(const std::string& document) {
        WireRequest request;
        request.remote = "test";
        request.headers = {{"X-QV-Protocol", "vrsp; version=2"}};
        request.body = document;
        return service_->handle(request);
    }

    // The answer's document: qv-zip, not enciphered, since the request announced no key.
    XmlTree answer_tree(const WireAnswer& answer) {
        PlatPtr<uint8_t> plain;
        uint32_t length = 0;
        XmlTree tree;
        if (qvzip_decompress(kQvZipName, reinterpret_cast<const uint8_t*>(answer.body.data()),
                             static_cast<uint32_t>(answer.body.size()), plain.out(),
                             &length) != 0) {
            ADD_FAILURE() << "answer does not decompress: " << answer.summary;
            return tree;
        }
        EXPECT_CODE(uXMLParseBuf(reinterpret_cast<char*>(plain.get()), length, tree.out()), kXmlOk);
        return tree;
    }

    // Registers a user and hands back its ident and tag.
    void register_user(std::string* ident, std::string* tag) {
        XmlTree answer = answer_tree(post(kRegister));
        const char* i = uXMLGetTextByPath(answer.get(), "RESPONSE/USER/IDENT");
        const char* t = uXMLGetTextByPath(answer.get(), "RESPONSE/USER/IDENT_TAG");
        ASSERT_NE(i, nullptr);
        ASSERT_NE(t, nullptr);
        *ident = i;
        *tag = t;
    }

    // Seconds to answer the document, the best of two runs.
    double answer_seconds(const std::string& document, WireAnswer* answer) {
        double best = 1e9;
        for (int run = 0; run < 2; ++run) {
            const auto start = std::chrono::steady_clock::now();
            *answer = post(document);
            best = std::min(
                best,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    }

    ServiceOptions options_;
    std::optional<Store> store_;
    std::unique_ptr<ProtocolService> service_;
};

std::string hello(const char* ident, const std::string& user, const std::string& tag) {
    return std::string("<REQUEST CMD=\"HELLO\" IDENT=\"") + ident +
           "\"><CLIENT><IDENT>1234</IDENT></CLIENT><USER><IDENT>" + user + "</IDENT><IDENT_TAG>" +
           tag + "</IDENT_TAG></USER></REQUEST>";
}

std::string submit(const char* ident, const std::string& payload) {
    return std::string("<REQUEST CMD=\"SUBMIT\" IDENT=\"") + ident +
           "\"><DATA TYPE=\"TRACK_SUBMIT\">" + payload + "</DATA></REQUEST>";
}

const uXMLElement* response_for(const XmlTree& tree, const char* ident) {
    for (const uXMLElement* r = uXMLGetChildAt(tree.get(), 0); r; r = uXMLGetNextSibling(r)) {
        const char* found = uXMLGetAttr(r, "IDENT");
        if (found && std::string(found) == ident) {
            return r;
        }
    }
    return nullptr;
}

std::string code_of(const XmlTree& tree, const char* ident) {
    const uXMLElement* r = response_for(tree, ident);
    const char* code = r ? uXMLGetAttr(r, "CODE") : nullptr;
    return code ? code : "<none>";
}

// A second HELLO in a document once took the first one's verdict and session.
TEST_F(ServiceHandle, EveryHelloIsCheckedOnItsOwn) {
    std::string user, tag;
    ASSERT_NO_FATAL_FAILURE(register_user(&user, &tag));
    const std::string document = "<REQUESTS>" + submit("s1", "first") + hello("h1", user, tag) +
                                 submit("s2", "second") + hello("h2", user, "not-the-tag") +
                                 "</REQUESTS>";
    WireAnswer answer = post(document);
    ASSERT_EQ(answer.status, 200);
    XmlTree tree = answer_tree(answer);
    EXPECT_EQ(code_of(tree, "s1"), "10000");
    EXPECT_EQ(code_of(tree, "h1"), "10000");
    EXPECT_NE(uXMLGetTextByPath(response_for(tree, "h1"), "SESSION_ID"), nullptr);
    // Each command answers to the HELLO after it.
    EXPECT_EQ(code_of(tree, "s2"), "50005");
    EXPECT_EQ(code_of(tree, "h2"), "50005");
    EXPECT_EQ(uXMLFindChild(response_for(tree, "h2"), "SESSION_ID"), nullptr);

    std::vector<SubmissionRecord> stored = store_->submissions();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].payload, "first");
}

// A command after the last HELLO still answers to it, as when the document holds one HELLO.
TEST_F(ServiceHandle, CommandsAfterTheLastHelloAnswerToIt) {
    std::string user, tag;
    ASSERT_NO_FATAL_FAILURE(register_user(&user, &tag));
    XmlTree tree = answer_tree(
        post("<REQUESTS>" + hello("h1", user, tag) + submit("s1", "after") + "</REQUESTS>"));
    EXPECT_EQ(code_of(tree, "h1"), "10000");
    EXPECT_EQ(code_of(tree, "s1"), "10000");
    XmlTree bogus = answer_tree(
        post("<REQUESTS>" + hello("h2", user, "wrong") + submit("s2", "refused") + "</REQUESTS>"));
    EXPECT_EQ(code_of(bogus, "s2"), "50005");
    ASSERT_EQ(store_->submissions().size(), 1u);
}

// A reference to code point 0 once cut the payload where it stood, and the rest was lost
// without a word; now the document is refused as unreadable and nothing is stored.
TEST_F(ServiceHandle, ReferenceToZeroInAPayloadIsRefusedNotCut) {
    std::string user, tag;
    ASSERT_NO_FATAL_FAILURE(register_user(&user, &tag));
    WireAnswer answer = post("<REQUESTS>" + submit("s1", "before&#0;after") +
                             hello("h1", user, tag) + "</REQUESTS>");
    XmlTree tree = answer_tree(answer);
    EXPECT_STREQ(uXMLGetName(tree.get()), "ERROR");
    EXPECT_STREQ(uXMLGetTextByPath(tree.get(), "CODE"), "40000");
    EXPECT_TRUE(store_->submissions().empty());
}

std::string empty_requests(uint32_t n) {
    std::string document = "<REQUESTS>";
    for (uint32_t i = 0; i < n; ++i) {
        document += "<REQUEST/>";
    }
    return document + "</REQUESTS>";
}

// The answer to n requests is built in linear time: a document of many requests once held the
// service's one lock for minutes, each RESPONSE appended by walking the ones before it.
TEST_F(ServiceHandle, AnswerToManyRequestsTakesLinearTime) {
    const auto seconds = [this](uint32_t n) {
        XmlTree requests;
        const std::string document = empty_requests(n);
        EXPECT_CODE(
            uXMLParseBuf(document.data(), static_cast<uint32_t>(document.size()), requests.out()),
            kXmlOk);
        double best = 1e9;
        for (int run = 0; run < 2; ++run) {
            std::string summary;
            const std::clock_t start = std::clock();  // processor time: a busy machine adds none
            XmlTree responses(answer_request_document(requests.get(), *store_, options_, &summary));
            best = std::min(best, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
            EXPECT_EQ(uXMLGetChildCount(responses.get()), n);
        }
        return best;
    };
    // Sixteen times the requests: sixteen times the time when linear, 256 when quadratic.
    const double small = seconds(5000);
    const double large = seconds(80000);
    std::printf("answers to 5000 requests: %.3f s, to 80000: %.3f s, ratio %.1f\n", small, large,
                large / small);
    EXPECT_LT(large / small, 64.0) << "5000 requests: " << small << " s, 80000: " << large;
}

TEST_F(ServiceHandle, SummaryOfAHugeDocumentStaysShort) {
    std::string document = "<REQUESTS><REQUEST CMD=\"A&#10;forged log line\"/>";
    for (int i = 0; i < 5000; ++i) {
        document += "<REQUEST CMD=\"FROBNICATE\"/>";
    }
    document += "</REQUESTS>";
    WireAnswer answer = post(document);
    EXPECT_EQ(answer.status, 200);
    EXPECT_LE(answer.summary.size(), kServiceSummaryLimit + 3);
    EXPECT_THAT(answer.summary, HasSubstr("A?forged log line=30001 FROBNICATE=30001"));
    EXPECT_THAT(answer.summary, HasSubstr(" more)"));
    EXPECT_EQ(answer.summary.find('\n'), std::string::npos);
    std::vector<ExchangeRecord> journal = store_->exchanges();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back().detail, answer.summary);
}

class ServiceHandleSmallJournal : public ServiceHandle {
  protected:
    void SetUp() override {
        options_.journal_refused_rows = 50;
        ServiceHandle::SetUp();
    }
};

TEST_F(ServiceHandleSmallJournal, RowsOfRefusedRequestsAreCapped) {
    WireRequest garbage;
    garbage.remote = "test";
    garbage.body = "not a protocol request";
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(service_->handle(garbage).status, 400);
        if (i % 100 == 0) {
            EXPECT_EQ(post(kRegister).status, 200);
        }
    }
    size_t refused = 0, documents = 0;
    for (const ExchangeRecord& row : store_->exchanges()) {
        (row.kind == "document" ? documents : refused) += 1;
    }
    // The bound, and the few rows past it until the next trim.
    EXPECT_GE(refused, 50u);
    EXPECT_LE(refused, 50u + 50u / 16u);
    EXPECT_EQ(documents, 5u);
}

class ServiceHandleRotating : public ServiceHandle {
  protected:
    void SetUp() override {
        options_.rotate_key_after = 3;
        ServiceHandle::SetUp();
    }
};

// Requests answered side by side while every third one changes the keys: each is answered
// whole with the key set it began with, none is lost from the store or the journal, and
// every rotation happens once.
TEST_F(ServiceHandleRotating, ThreadsAreAnsweredSideBySideWhileTheKeysChange) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 15;  // a key request and a REGISTER each
    WireRequest key_request;
    key_request.remote = "test";
    key_request.headers = {{"X-QV-Protocol", "vrsp; version=2"}, {"X-QV-Encryption", "qv-crypt-3"}};
    std::vector<std::vector<std::string>> offered(kThreads);
    std::vector<int> good(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                WireAnswer key = service_->handle(key_request);
                std::string accept;
                for (const auto& [name, value] : key.headers) {
                    if (name == "X-QV-Encryption-Accept") {
                        accept = value;
                    }
                }
                offered[t].push_back(accept);
                WireAnswer registered = post(kRegister);
                if (key.status == 200 && registered.status == 200 &&
                    registered.summary.find("REGISTER=10000") != std::string::npos) {
                    ++good[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<std::string> keys;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(good[t], kRounds) << "thread " << t;
        for (const std::string& accept : offered[t]) {
            EXPECT_THAT(accept, HasSubstr("qv-crypt-3"));
            keys.insert(accept);
        }
    }
    constexpr size_t kRequests = 2 * kThreads * kRounds;
    // The first set plus one per three requests; a set no key request happened to see is
    // not counted, so only the bound and more than one are certain.
    EXPECT_GT(keys.size(), 1u);
    EXPECT_LE(keys.size(), 1 + kRequests / 3);
    std::vector<ExchangeRecord> journal = store_->exchanges();
    ASSERT_EQ(journal.size(), kRequests);
    size_t rotated = 0;
    size_t registered = 0;
    for (const ExchangeRecord& row : journal) {
        rotated += row.detail.find("; key rotated") != std::string::npos;
        registered += row.kind == "document";
    }
    EXPECT_EQ(rotated, kRequests / 3);
    EXPECT_EQ(registered, static_cast<size_t>(kThreads * kRounds));
}

}  // namespace
