// The client library against the real service over loopback, over each store backend:
// registration, sessions, key inheritance and rotation, and every way the service can say no.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crypto/crypto_errors.h"
#include "net/net_errors.h"
#include "net/socket_layer.h"
#include "opaque/opaque.h"
#include "platform/plat_ptr.h"
#include "protocol/protocol_errors.h"
#include "service/support/service_fixture.h"
#include "support/codes.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Markup characters, an entity-looking text, multi-byte UTF-8 and the line breaks and
// indentation of a rendered document must all survive.
const std::string kPayload =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TRACK_SUBMIT>\r\n"
    "  <TITLE>Mot\xC3\xB6rhead & \"Friends\" &amp; <b>'Ace'</b></TITLE>\r\n"
    "  <CITY>\xE6\x9D\xB1\xE4\xBA\xAC \xE2\x80\x94 S\xC3\xA3o Paulo</CITY>\r\n</TRACK_SUBMIT>\r\n";

class ServiceEndToEnd : public ServiceOverStores {
  protected:
    struct Answer {
        uint32_t code = 0;
        uint32_t result_kind = 0xFFFFFFFF;  // left alone when the submit command is not checked
        bool has_text = false;
        std::string text;
    };
    // One submission of "x" in a cycle of its own to a service of its own started with
    // switches, which must start and stop cleanly; with want_text the response text is asked
    // for. Everything is stopped and freed before the caller's assertions run.
    void submit_to_own_service(const std::vector<std::string>& switches, bool want_text,
                               Answer* answer) {
        TempDir dir("wom-service");
        ServiceProcess service;
        service.set_db(backend().fresh_db(dir));
        service.set_key_file(make_key_file(dir));
        std::string error;
        ASSERT_TRUE(service.start(dir, switches, &error)) << error;
        EXPECT_CODE(QVOSIFInitialize(), kSvcOk);
        // Copying five short texts fails only without memory, which these cases never run out of.
        (void)QVOSIFSetValidationInfo(nullptr, nullptr, kClientIdent, kClientTag, kAppVersion);
        PlatPtr<char> text;
        std::string url = service.url();
        answer->code = QVOSIFSubmit("TRACK_SUBMIT", "", "s", "PREDEF-ENTITY", "x", 1, url.c_str(),
                                    &answer->result_kind, want_text ? text.out() : nullptr);
        answer->has_text = static_cast<bool>(text);
        if (text) {
            answer->text = text.get();
        }
        // Stopping always succeeds.
        (void)QVOSIFShutdown();
        EXPECT_EQ(service.stop(), 0);
    }
};

TEST_P(ServiceEndToEnd, FirstSubmitRegistersSaysHelloAndStoresThePayloadUnchanged) {
    start_service();
    begin_cycle();
    SubmitOutcome outcome = submit(kPayload);
    ASSERT_CODE(outcome.code, kSvcOk) << outcome.response_text;
    EXPECT_EQ(outcome.result_kind, 0u);
    EXPECT_THAT(outcome.response_text, HasSubstr("<RESPONSES>"));
    EXPECT_THAT(outcome.response_text, HasSubstr("CODE=\"10000\""));

    std::vector<SubmissionRecord> all = stored();
    ASSERT_EQ(all.size(), 1u);
    const SubmissionRecord& s = all[0];
    EXPECT_EQ(s.payload, kPayload);
    EXPECT_EQ(s.data_type, "TRACK_SUBMIT");
    EXPECT_EQ(s.subtype, "");
    EXPECT_EQ(s.submit_ident, "submit-1");
    EXPECT_EQ(s.encoding, "PREDEF-ENTITY");
    EXPECT_EQ(s.client_ident, kClientIdent);
    EXPECT_THAT(s.request_ident, ::testing::StartsWith("opaquesubmit"));
    EXPECT_FALSE(s.session_id.empty());

    // The user it was filed under is the one REGISTER made for this client.
    std::string error;
    std::unique_ptr<Store> store = Store::open({.db = service_.db_path()}, &error);
    ASSERT_TRUE(store) << error;
    std::optional<UserRecord> user;
    ASSERT_TRUE(store->find_user(s.user_ident, &user).ok);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->client_ident, kClientIdent);
    EXPECT_EQ(user->client_tag, kClientTag);
    EXPECT_EQ(user->app_version, kAppVersion);

    std::vector<ExchangeRecord> journal = exchanges();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].kind, "key");
    EXPECT_EQ(journal[1].kind, "document");
    EXPECT_THAT(journal[1].detail, HasSubstr("REGISTER=10000"));
    EXPECT_EQ(journal[2].kind, "document");
    EXPECT_THAT(journal[2].detail, HasSubstr("SUBMIT=10000 HELLO=10000"));
}

TEST_P(ServiceEndToEnd, SecondSubmitInTheCycleInheritsKeysAndKeepsTheSession) {
    start_service();
    begin_cycle();
    ASSERT_EQ(submit(kPayload, "first").code, 0u);
    ASSERT_EQ(submit("second payload", "second").code, 0u);

    // No second key request and no second REGISTER.
    EXPECT_THAT(exchange_kinds(), ElementsAre("key", "document", "document", "document"));
    std::vector<SubmissionRecord> all = stored();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].payload, "second payload");
    EXPECT_EQ(all[1].submit_ident, "second");
    EXPECT_EQ(all[0].user_ident, all[1].user_ident);
    EXPECT_EQ(all[0].session_id, all[1].session_id);

    // A new cycle starts from the validation info alone: key request and REGISTER again.
    end_cycle();
    begin_cycle();
    ASSERT_EQ(submit("third", "third").code, 0u);
    all = stored();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_NE(all[2].user_ident, all[1].user_ident);
    EXPECT_EQ(exchange_kinds().size(), 7u);
}

TEST_P(ServiceEndToEnd, KnownUserSkipsRegistration) {
    start_service();
    begin_cycle();
    ASSERT_EQ(submit("one").code, 0u);
    std::string user = stored()[0].user_ident;
    std::string error;
    std::unique_ptr<Store> store = Store::open({.db = service_.db_path()}, &error);
    ASSERT_TRUE(store) << error;
    std::optional<UserRecord> found;
    ASSERT_TRUE(store->find_user(user, &found).ok);
    ASSERT_TRUE(found);
    std::string tag = found->tag;
    end_cycle();

    begin_cycle(user.c_str(), tag.c_str());
    ASSERT_EQ(submit("two").code, 0u);
    EXPECT_THAT(exchange_kinds(), ElementsAre("key", "document", "document", "key", "document"));
    EXPECT_EQ(stored()[1].user_ident, user);
}

TEST_P(ServiceEndToEnd, OneKeyRotationIsRetriedOnce) {
    // The key changes after the REGISTER exchange and only the newest is taken, so the HELLO
    // document is refused once.
    start_service({"--rotate-key-after", "2", "--key-generations", "1"});
    begin_cycle();
    SubmitOutcome outcome = submit(kPayload);
    ASSERT_CODE(outcome.code, kSvcOk) << service_.log();
    EXPECT_THAT(exchange_kinds(), ElementsAre("key", "document", "envelope", "document"));
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].payload, kPayload);
}

TEST_P(ServiceEndToEnd, TwoRotationsInARowRefuseTheKey) {
    start_service({"--rotate-key-after", "1", "--key-generations", "1"});
    begin_cycle();
    SubmitOutcome outcome = submit(kPayload);
    EXPECT_CODE(outcome.code, kSvcKeyRefused);
    EXPECT_THAT(exchange_kinds(), ElementsAre("key", "envelope", "envelope"));
    EXPECT_TRUE(stored().empty());
}

TEST_P(ServiceEndToEnd, ErrorFormAnswersGiveTheirCodesAndTheText) {
    struct Case {
        const char* code;
        uint32_t expected;
    };
    const Case cases[] = {{"40000", kSvcErrorDocument40000},
                          {"50002", kSvcErrorDocument50002},
                          {"50010", kSvcErrorDocument50010},
                          {"777", kSvcErrorDocument}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Answer answer;
        ASSERT_NO_FATAL_FAILURE(submit_to_own_service({"--error-form", c.code}, true, &answer));
        EXPECT_CODE(answer.code, c.expected);
        ASSERT_TRUE(answer.has_text);
        EXPECT_THAT(answer.text, HasSubstr("<ERROR>"));
        EXPECT_THAT(answer.text, HasSubstr(std::string("<CODE>") + c.code + "</CODE>"));
    }
}

TEST_P(ServiceEndToEnd, RefusedCommandsGiveTheirCodesAndTheResponseText) {
    struct Case {
        const char* answer;
        uint32_t expected;
        uint32_t result_kind;  // 0xFFFFFFFF: the submit command was never checked
        const char* text;
    };
    const Case cases[] = {
        {"SUBMIT=50005", kSvcCommandFailed50005, 7, "CODE=\"50005\""},
        {"SUBMIT=30001", kSvcCommandFailed30001, 8, "CODE=\"30001\""},
        {"SUBMIT=10006,COMMAND", kSvcCommandRefused, 0xFFFFFFFF, "SCOPE=\"COMMAND\""},
        {"SUBMIT=10006,REQUEST", kSvcRequestRefused, 0xFFFFFFFF, "SCOPE=\"REQUEST\""},
        {"SUBMIT=250000", kSvcRefused250000, 0xFFFFFFFF, "CODE=\"250000\""},
        {"SUBMIT=10003", 0, 3, "CODE=\"10003\""},
        {"HELLO=50006", kSvcCommandFailed50006, 0xFFFFFFFF, "CODE=\"50006\""},
        {"REGISTER=50011", kSvcCommandFailed50011, 0xFFFFFFFF, "CODE=\"50011\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Answer answer;
        ASSERT_NO_FATAL_FAILURE(submit_to_own_service({"--answer-code", c.answer}, true, &answer));
        EXPECT_CODE(answer.code, c.expected);
        EXPECT_EQ(answer.result_kind, c.result_kind);
        ASSERT_TRUE(answer.has_text);
        EXPECT_THAT(answer.text, HasSubstr(c.text));
    }
}

TEST_P(ServiceEndToEnd, UnknownUserIsRefusedAtHello) {
    start_service();
    begin_cycle("NO-SUCH-USER", "NO-TAG");
    SubmitOutcome outcome = submit(kPayload);
    EXPECT_CODE(outcome.code, kSvcCommandFailed50005);
    // The copy of the HELLO answer is what the caller gets to see.
    EXPECT_THAT(outcome.response_text, HasSubstr("CODE=\"50005\""));
    EXPECT_THAT(outcome.response_text, HasSubstr("IDENT=\"hello"));
    EXPECT_TRUE(stored().empty());
    EXPECT_THAT(exchange_kinds(), ElementsAre("key", "document"));
}

TEST_P(ServiceEndToEnd, AnswerChecksumsAreVerified) {
    struct Case {
        const char* mode;
        uint32_t expected;
    };
    const Case cases[] = {{"good", kSvcOk},
                          {"bad-compression", kSvcDecompressedCheckFailed},
                          {"bad-encryption", kSvcDecipheredCheckFailed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Answer answer;
        ASSERT_NO_FATAL_FAILURE(submit_to_own_service({"--checksums", c.mode}, false, &answer));
        EXPECT_CODE(answer.code, c.expected);
    }
}

TEST_P(ServiceEndToEnd, RandomTextFromTheServiceIsTaken) {
    start_service({"--send-rnd", "0123456789ABCDEF0123456789ABCDEF"});
    begin_cycle();
    ASSERT_EQ(submit(kPayload).code, 0u);
    ASSERT_EQ(submit(kPayload, "again").code, 0u);
    EXPECT_EQ(stored().size(), 2u);
}

TEST_P(ServiceEndToEnd, AnAnswerCutShortIsRefusedByItsContainer) {
    // The client reads to the end of the connection whatever Content-Length announced, so
    // the half container that arrives is caught by the container's own length check.
    start_service({"--close-early"});
    begin_cycle();
    SubmitOutcome outcome = submit(kPayload);
    EXPECT_CODE(outcome.code, kCryptMalformed) << code_text(outcome.code).text;
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(service_.running());
}

TEST_P(ServiceEndToEnd, SlowAnswerTimesOut) {
    start_service({"--delay-ms", "2500"});
#ifdef WOM_TEST_HOOKS
    net_test_set_ready_limit(1);
#endif
    begin_cycle();
    SubmitOutcome outcome = submit(kPayload);
#ifdef WOM_TEST_HOOKS
    net_test_clear_ready_limit();
    EXPECT_CODE(outcome.code, kNetTimeout);
#else
    EXPECT_CODE(outcome.code, kSvcOk);
#endif
}

TEST_P(ServiceEndToEnd, ListPrintsTheStoredSubmissions) {
    start_service();
    begin_cycle();
    ASSERT_EQ(submit(kPayload).code, 0u);
    ChildProcess list;
    std::string error;
    ASSERT_TRUE(list.start({WOM_SERVICE_EXE, "list", "--db", service_.db_path()},
                           dir_.file("list.log"), &error))
        << error;
    std::string output = list.read_rest(10000);
    EXPECT_EQ(list.wait_exit(10000), 0);
    EXPECT_THAT(output, HasSubstr("type TRACK_SUBMIT"));
    EXPECT_THAT(output, HasSubstr("ident submit-1 encoding PREDEF-ENTITY"));
    EXPECT_THAT(output, HasSubstr(kPayload));
    EXPECT_THAT(output, HasSubstr("1 submission\n"));

    // The Windows tree reads the store only through this listing: every field comes back as
    // the store holds it, and a listing cut short is refused rather than read as fewer records.
    const std::optional<std::vector<SubmissionRecord>> parsed = parse_submission_listing(output);
    ASSERT_TRUE(parsed.has_value()) << output;
    const std::vector<SubmissionRecord> stored = service_.submissions();
    ASSERT_EQ(parsed->size(), 1u);
    ASSERT_EQ(stored.size(), 1u);
    const SubmissionRecord& got = parsed->front();
    const SubmissionRecord& want = stored.front();
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.received, want.received);
    EXPECT_EQ(got.client_ident, want.client_ident);
    EXPECT_EQ(got.user_ident, want.user_ident);
    EXPECT_EQ(got.session_id, want.session_id);
    EXPECT_EQ(got.request_ident, want.request_ident);
    EXPECT_EQ(got.data_type, want.data_type);
    EXPECT_EQ(got.subtype, want.subtype);
    EXPECT_EQ(got.submit_ident, want.submit_ident);
    EXPECT_EQ(got.encoding, want.encoding);
    EXPECT_EQ(got.payload, want.payload);
    for (size_t cut : {size_t{1}, size_t{3}, want.payload.size()}) {
        EXPECT_FALSE(parse_submission_listing(output.substr(0, output.size() - cut)).has_value())
            << "cut " << cut;
    }
    EXPECT_EQ(parse_submission_listing("0 submissions\n").value_or(stored).size(), 0u);
}

// wom-store-probe is how the Windows tree writes a known user and reads the journal: what it
// writes is a user the service takes at HELLO, and what it reads is the store's own journal.
TEST_P(ServiceEndToEnd, StoreProbeWritesAKnownUserAndReadsTheJournal) {
    start_service();
    struct Run {
        std::vector<std::string> args;
        int status;
    };
    const Run runs[] = {
        {{"add-user", service_.db_path(), "probe-user", "PROBE-TAG", kClientIdent, kClientTag,
          kAppVersion},
         0},
        {{"add-user", service_.db_path(), "probe-user", "OTHER-TAG", kClientIdent, kClientTag,
          kAppVersion},
         1},
        {{"add-user", service_.db_path(), "too-few"}, 2},
        {{"exchanges"}, 2},
    };
    auto probe = [this](const std::vector<std::string>& args, int* status) {
        std::vector<std::string> argv = {WOM_STORE_PROBE_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess child;
        std::string error;
        EXPECT_TRUE(child.start(argv, dir_.file("probe.log"), &error)) << error;
        std::string output = child.read_rest(10000);
        *status = child.wait_exit(10000);
        return output;
    };
    for (const Run& run : runs) {
        int status = -1;
        probe(run.args, &status);
        EXPECT_EQ(status, run.status) << run.args[0] << " " << run.args.size();
    }

    begin_cycle("probe-user", "PROBE-TAG");
    ASSERT_EQ(submit(kPayload).code, 0u);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].user_ident, "probe-user");
    int status = -1;
    const std::string journal = probe({"exchanges", service_.db_path()}, &status);
    EXPECT_EQ(status, 0);
    std::string expected;
    for (const std::string& kind : exchange_kinds()) {
        expected += kind + "\n";
    }
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(journal, "key\ndocument\n") << "HELLO at once, no REGISTER";
}

INSTANTIATE_TEST_SUITE_P(, ServiceEndToEnd, ::testing::ValuesIn(store_backends()),
                         store_backend_name);

}  // namespace
