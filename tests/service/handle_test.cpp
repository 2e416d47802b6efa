// ProtocolService::handle in process, over each store backend: documents a hostile client
// could send, the bounds the journal keeps, and documents whose transactions fail while others
// are carried out beside or together with them.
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
#include "service/support/store_backends.h"
#include "support/codes.h"
#include "support/mem_session.h"
#include "support/service_process.h"
#include "xml/xml.h"
#include "xml/xml_errors.h"
#include "xml/xml_tree_holder.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kRegister =
    "<REQUESTS><REQUEST CMD=\"REGISTER\" IDENT=\"r1\"><CLIENT><IDENT>1234</IDENT>"
    "<IDENT_TAG>t</IDENT_TAG><APP_VER>1</APP_VER></CLIENT></REQUEST></REQUESTS>";

// The fixture over whichever backend a suite names.
class ServiceHandleFixture : public MemSession {
  protected:
    virtual const StoreBackend& backend() const = 0;

    void SetUp() override {
        MemSession::SetUp();
        db_ = backend().fresh_db(dir_);
        options_.db_path = db_;
        options_.key_file = make_key_file(dir_);
        ASSERT_NO_FATAL_FAILURE(open({.db = db_}));
    }
    void TearDown() override {
        service_.reset();
        store_.reset();
        MemSession::TearDown();
    }

    // A store and a service over db_, in place of any before them.
    void open(const StoreSettings& settings) {
        service_.reset();
        store_.reset();
        std::string error;
        store_ = Store::open(settings, &error);
        ASSERT_TRUE(store_) << error;
        service_ = ProtocolService::create(options_, *store_, &error);
        ASSERT_TRUE(service_) << error;
    }

    std::vector<SubmissionRecord> stored() { return all_submissions(*store_); }
    std::vector<ExchangeRecord> journal() { return all_exchanges(*store_); }

    // A plain request document, neither compressed nor enciphered, from client (an address;
    // empty: not known).
    WireAnswer post(const std::string& document, const std::string& client = "") {
        WireRequest request;
        request.remote = "test";
        request.client = client;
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

    TempDir dir_{"wom-service"};
    std::string db_;
    ServiceOptions options_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<ProtocolService> service_;
};

class ServiceHandle : public ServiceHandleFixture,
                      public ::testing::WithParamInterface<const StoreBackend*> {
  protected:
    const StoreBackend& backend() const override { return *GetParam(); }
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
TEST_P(ServiceHandle, EveryHelloIsCheckedOnItsOwn) {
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

    std::vector<SubmissionRecord> rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].payload, "first");
}

// A command after the last HELLO still answers to it, as when the document holds one HELLO.
TEST_P(ServiceHandle, CommandsAfterTheLastHelloAnswerToIt) {
    std::string user, tag;
    ASSERT_NO_FATAL_FAILURE(register_user(&user, &tag));
    XmlTree tree = answer_tree(
        post("<REQUESTS>" + hello("h1", user, tag) + submit("s1", "after") + "</REQUESTS>"));
    EXPECT_EQ(code_of(tree, "h1"), "10000");
    EXPECT_EQ(code_of(tree, "s1"), "10000");
    XmlTree bogus = answer_tree(
        post("<REQUESTS>" + hello("h2", user, "wrong") + submit("s2", "refused") + "</REQUESTS>"));
    EXPECT_EQ(code_of(bogus, "s2"), "50005");
    ASSERT_EQ(stored().size(), 1u);
}

// A reference to code point 0 once cut the payload where it stood, and the rest was lost
// without a word; now the document is refused as unreadable and nothing is stored.
TEST_P(ServiceHandle, ReferenceToZeroInAPayloadIsRefusedNotCut) {
    std::string user, tag;
    ASSERT_NO_FATAL_FAILURE(register_user(&user, &tag));
    WireAnswer answer = post("<REQUESTS>" + submit("s1", "before&#0;after") +
                             hello("h1", user, tag) + "</REQUESTS>");
    XmlTree tree = answer_tree(answer);
    EXPECT_STREQ(uXMLGetName(tree.get()), "ERROR");
    EXPECT_STREQ(uXMLGetTextByPath(tree.get(), "CODE"), "40000");
    EXPECT_TRUE(stored().empty());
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
TEST_P(ServiceHandle, AnswerToManyRequestsTakesLinearTime) {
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
            XmlTree responses;
            EXPECT_TRUE(store_
                            ->run([&](StoreTransaction& store) {
                                responses.reset(answer_request_document(requests.get(), store,
                                                                        options_, "", &summary));
                                return StoreStatus{};
                            })
                            .ok);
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

TEST_P(ServiceHandle, SummaryOfAHugeDocumentStaysShort) {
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
    std::vector<ExchangeRecord> rows = journal();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().detail, answer.summary);
}

// What a user sends to store payload, vouched for by its HELLO.
std::string submission_for(const std::string& user, const std::string& tag,
                           const std::string& payload) {
    return "<REQUESTS>" + submit("s1", payload) + hello("h1", user, tag) + "</REQUESTS>";
}

struct Registered {
    std::string ident;
    std::string tag;
};

// Documents that wait for the store together, one of which brings the shared transaction
// down: the others are stored and answered OK, and of the one that failed nothing is stored
// (not its submission, not the session its HELLO made, not its journal row) and its answer says
// why.
TEST_P(ServiceHandle, OneDocumentOfABatchFailsAlone) {
    constexpr size_t kDocuments = 6;
    constexpr size_t kDoomed = 3;
    std::vector<Registered> users(kDocuments);
    for (Registered& user : users) {
        ASSERT_NO_FATAL_FAILURE(register_user(&user.ident, &user.tag));
    }
    ASSERT_TRUE(backend().doom_payload(db_, "doomed", "refused by the test"));
    const auto payload = [](size_t i) {
        return i == kDoomed ? std::string("doomed") : "good " + std::to_string(i);
    };
    const StoreStats before = store_->stats();
    std::vector<WireAnswer> answers(kDocuments);
    {
        // Held while every document reaches the store, so all of them wait together.
        std::unique_ptr<WriteHold> hold = backend().hold_writes(db_);
        ASSERT_TRUE(hold);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < kDocuments; ++i) {
            threads.emplace_back([&, i] {
                answers[i] = post(submission_for(users[i].ident, users[i].tag, payload(i)));
            });
        }
        while (store_->stats().works_under_way < kDocuments) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        hold.reset();
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    std::set<std::string> stored_payloads;
    for (const SubmissionRecord& row : stored()) {
        stored_payloads.insert(row.payload);
    }
    for (size_t i = 0; i < kDocuments; ++i) {
        SCOPED_TRACE(i);
        const std::string sessions =
            "SELECT count(*) FROM sessions WHERE user_id = "
            "(SELECT id FROM users WHERE ident = '" +
            users[i].ident + "')";
        if (i == kDoomed) {
            EXPECT_EQ(answers[i].status, 500);
            EXPECT_THAT(answers[i].summary, HasSubstr("store failure ("));
            EXPECT_THAT(answers[i].summary, HasSubstr("refused by the test"));
            EXPECT_EQ(stored_payloads.count(payload(i)), 0u);
            EXPECT_EQ(backend().count(db_, sessions), 0);
        } else {
            EXPECT_EQ(answers[i].status, 200) << answers[i].summary;
            EXPECT_THAT(answers[i].summary, HasSubstr("SUBMIT=10000 HELLO=10000"));
            EXPECT_EQ(stored_payloads.count(payload(i)), 1u);
            EXPECT_EQ(backend().count(db_, sessions), 1);
        }
    }
    EXPECT_EQ(stored_payloads.size(), kDocuments - 1);
    size_t documents = 0;
    std::vector<std::string> refused;
    for (const ExchangeRecord& row : journal()) {
        documents += row.kind == "document";
        if (row.kind == "refused") {
            refused.push_back(row.detail);
        }
    }
    EXPECT_EQ(documents, kDocuments + kDocuments - 1) << "the registrations and the good ones";
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_THAT(refused[0], HasSubstr("refused by the test"));
    if (backend().commits_together()) {
        // The good documents in one transaction, the failed one's refusal row in another.
        EXPECT_EQ(store_->stats().commits - before.commits, 2u);
    }
}

// The reason a document failed once came from the store's last error, read after the store's
// lock was let go, so another request's failure could overwrite it meanwhile (a data race that
// ThreadSanitizer reports). Each answer now carries the failure of its own transaction.
TEST_P(ServiceHandle, FailuresAtOnceEachReportTheirOwn) {
    constexpr int kRounds = 10;
    const char* const kNames[] = {"alpha", "beta"};
    constexpr size_t kUsers = std::size(kNames);
    std::vector<Registered> users(kUsers);
    std::vector<std::string> documents;
    for (size_t t = 0; t < kUsers; ++t) {
        ASSERT_NO_FATAL_FAILURE(register_user(&users[t].ident, &users[t].tag));
        ASSERT_TRUE(backend().doom_payload(db_, std::string("doomed ") + kNames[t],
                                           std::string("refused ") + kNames[t]));
        documents.push_back(
            submission_for(users[t].ident, users[t].tag, std::string("doomed ") + kNames[t]));
    }
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        std::vector<WireAnswer> answers(kUsers);
        {
            // Both wait for the store together, so both fail in the same moment.
            std::unique_ptr<WriteHold> hold = backend().hold_writes(db_);
            ASSERT_TRUE(hold);
            std::vector<std::thread> threads;
            for (size_t t = 0; t < kUsers; ++t) {
                threads.emplace_back([&, t] { answers[t] = post(documents[t]); });
            }
            while (store_->stats().works_under_way < kUsers) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            hold.reset();
            for (std::thread& thread : threads) {
                thread.join();
            }
        }
        for (size_t t = 0; t < kUsers; ++t) {
            SCOPED_TRACE(kNames[t]);
            EXPECT_EQ(answers[t].status, 500);
            EXPECT_THAT(answers[t].summary, HasSubstr(std::string("refused ") + kNames[t]));
            EXPECT_THAT(answers[t].summary,
                        Not(HasSubstr(std::string("refused ") + kNames[1 - t])));
        }
    }
    EXPECT_TRUE(stored().empty());
}

class ServiceHandleSmallJournal : public ServiceHandle {
  protected:
    void SetUp() override {
        options_.journal_refused_rows = 50;
        ServiceHandle::SetUp();
    }
};

TEST_P(ServiceHandleSmallJournal, RowsOfRefusedRequestsAreCapped) {
    WireRequest garbage;
    garbage.remote = "test";
    garbage.body = "not a protocol request";
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(service_->handle(garbage).status, 400);
        if (i % 100 == 0) {
            EXPECT_EQ(post(kRegister).status, 200);
        }
    }
    // The trims run beside the requests, never in their way.
    service_->settle_journal();
    size_t refused = 0, documents = 0;
    for (const ExchangeRecord& row : journal()) {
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
TEST_P(ServiceHandleRotating, ThreadsAreAnsweredSideBySideWhileTheKeysChange) {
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
    std::vector<ExchangeRecord> rows = journal();
    ASSERT_EQ(rows.size(), kRequests);
    size_t rotated = 0;
    size_t registered = 0;
    for (const ExchangeRecord& row : rows) {
        rotated += row.detail.find("; key rotated") != std::string::npos;
        registered += row.kind == "document";
    }
    EXPECT_EQ(rotated, kRequests / 3);
    EXPECT_EQ(registered, static_cast<size_t>(kThreads * kRounds));
}

// A plain-text budget room for one of two documents at once.
class ServiceHandleSmallBudget : public ServiceHandle {
  protected:
    void SetUp() override {
        options_.max_plain_in_flight = 4096;
        ServiceHandle::SetUp();
    }
};

// While one document holds most of the budget (its transaction waits for the store), another
// waits for room, then is turned away with 503, which clients try again; once the first is
// answered the budget takes documents again.
TEST_P(ServiceHandleSmallBudget, PlainTextPastTheBudgetIsTurnedAwayAfterAWait) {
    std::string user, tag;
    ASSERT_NO_FATAL_FAILURE(register_user(&user, &tag));
    const std::string document = submission_for(user, tag, std::string(3000, 'p'));
    WireAnswer first;
    WireAnswer second;
    {
        std::unique_ptr<WriteHold> hold = backend().hold_writes(db_);
        ASSERT_TRUE(hold);
        std::thread holding([&] { first = post(document); });
        while (store_->stats().works_under_way < 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::thread waiting(
            [&] { second = post(submission_for(user, tag, std::string(3000, 'q'))); });
        // Past the budget's wait: the second is turned away by now (its journal row, like the
        // first's transaction, waits for the hold).
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        hold.reset();
        waiting.join();
        hold.reset();
        holding.join();
    }
    EXPECT_EQ(first.status, 200) << first.summary;
    EXPECT_EQ(second.status, 503);
    EXPECT_THAT(second.summary, HasSubstr("busy"));
    WireAnswer third = post(submission_for(user, tag, std::string(3000, 'r')));
    EXPECT_EQ(third.status, 200) << third.summary;
    EXPECT_EQ(stored().size(), 2u);
}

class ServiceHandleHourlyBound : public ServiceHandle {
  protected:
    void SetUp() override {
        options_.max_stored_per_hour = 100;
        ServiceHandle::SetUp();
    }
};

// What one user, and one address, store in an hour is bounded: the SUBMIT past it is refused
// (CODE 10006, SCOPE COMMAND: final for clients), stores nothing and counts nothing, and the
// journal shows the refusal; other users from other addresses store on.
TEST_P(ServiceHandleHourlyBound, StoredBytesPerHourAreBoundedPerUserAndPerAddress) {
    std::vector<Registered> users(3);
    for (Registered& user : users) {
        ASSERT_NO_FATAL_FAILURE(register_user(&user.ident, &user.tag));
    }
    struct Case {
        size_t user;
        const char* address;
        size_t bytes;
        const char* code;
    };
    const Case cases[] = {
        {0, "198.51.100.1", 60, "10000"},
        {0, "198.51.100.2", 60, "10006"},  // the user's second 60 bytes
        {0, "198.51.100.2", 40, "10000"},  // what was refused did not count
        {1, "198.51.100.1", 50, "10006"},  // another user, the first address's 60 + 50
        {2, "198.51.100.3", 90, "10000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.user) + " " + c.address + " " + std::to_string(c.bytes));
        XmlTree tree = answer_tree(
            post(submission_for(users[c.user].ident, users[c.user].tag, std::string(c.bytes, 'x')),
                 c.address));
        EXPECT_EQ(code_of(tree, "s1"), c.code);
        if (std::string(c.code) == "10006") {
            EXPECT_STREQ(uXMLGetAttr(response_for(tree, "s1"), "SCOPE"), "COMMAND");
        }
    }
    EXPECT_EQ(stored().size(), 3u);
    size_t refused = 0;
    for (const ExchangeRecord& row : journal()) {
        refused += row.detail.find("SUBMIT=10006") != std::string::npos;
    }
    EXPECT_EQ(refused, 2u);
}

// Rotation by age: two services on one database (two processes, as far as the store can tell)
// rotate the key set once per period between them, not once each, and each takes the other's
// generation.
TEST_P(ServiceHandle, SlowRotationByAgeHappensOnceForAllProcesses) {
    ServiceOptions timed = options_;
    timed.rotate_key_every_s = 1;
    timed.key_poll_s = 1;
    std::string error;
    std::unique_ptr<Store> other_store = Store::open({.db = db_}, &error);
    ASSERT_TRUE(other_store) << error;
    service_.reset();
    service_ = ProtocolService::create(timed, *store_, &error);
    ASSERT_TRUE(service_) << error;
    std::unique_ptr<ProtocolService> other = ProtocolService::create(timed, *other_store, &error);
    ASSERT_TRUE(other) << error;
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint64_t newest =
        static_cast<uint64_t>(backend().count(db_, "SELECT max(generation) FROM key_generations"));
    EXPECT_GE(newest, 3u) << "rotated by age";
    EXPECT_LE(static_cast<double>(newest), seconds + 2) << "once a period, not once a process";
    // Both hold the newest within a poll or so.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const uint64_t now =
        static_cast<uint64_t>(backend().count(db_, "SELECT max(generation) FROM key_generations"));
    EXPECT_GE(service_->key_status().generation + 1, now);
    EXPECT_GE(other->key_status().generation + 1, now);
    other.reset();
}

INSTANTIATE_TEST_SUITE_P(, ServiceHandleSmallBudget, ::testing::ValuesIn(store_backends()),
                         store_backend_name);
INSTANTIATE_TEST_SUITE_P(, ServiceHandleHourlyBound, ::testing::ValuesIn(store_backends()),
                         store_backend_name);
INSTANTIATE_TEST_SUITE_P(, ServiceHandle, ::testing::ValuesIn(store_backends()),
                         store_backend_name);
INSTANTIATE_TEST_SUITE_P(, ServiceHandleSmallJournal, ::testing::ValuesIn(store_backends()),
                         store_backend_name);
INSTANTIATE_TEST_SUITE_P(, ServiceHandleRotating, ::testing::ValuesIn(store_backends()),
                         store_backend_name);

// A SQLite transaction begins by taking the file's write lock, waiting so long for another
// process that holds it.
class ServiceHandleOverSqlite : public ServiceHandleFixture {
  protected:
    const StoreBackend& backend() const override { return sqlite_backend(); }
};

// A document whose transaction could not begin was once carried out all the same, each call
// committed on its own, and answered OK; it is answered 500 now, nothing of it stored.
TEST_F(ServiceHandleOverSqlite, ADocumentThatCannotBeginIsAnswered500) {
    std::string user, tag;
    ASSERT_NO_FATAL_FAILURE(register_user(&user, &tag));
    ASSERT_NO_FATAL_FAILURE(open({.db = db_, .lock_timeout_ms = 100}));
    std::unique_ptr<WriteHold> hold = backend().hold_writes(db_);
    ASSERT_TRUE(hold);
    WireAnswer locked_out = post(submission_for(user, tag, "locked out"));
    hold.reset();
    EXPECT_EQ(locked_out.status, 500);
    EXPECT_THAT(locked_out.summary, HasSubstr("store failure (begin: database is locked)"));
    EXPECT_TRUE(stored().empty());

    WireAnswer later = post(submission_for(user, tag, "let in"));
    EXPECT_EQ(later.status, 200);
    EXPECT_THAT(later.summary, HasSubstr("SUBMIT=10000"));
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].payload, "let in");
}

}  // namespace
