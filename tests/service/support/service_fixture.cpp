/*
 * Surrounds each test with what one client cycle against a service process needs. Setup goes from
 * the base session to the network layer and, for the store suites, to the database and key file.
 * The test body then starts the service, opens a cycle, submits and reads back what was stored.
 * Teardown runs the other way, so the client has let go before the layers under it stop.
 */
#include "service/support/service_fixture.h"

#include <csignal>

#include "net/net_errors.h"
#include "net/socket_layer.h"
#include "opaque/opaque.h"
#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "protocol/protocol_errors.h"
#include "support/codes.h"

void ServiceTest::SetUp() {
    MemSession::SetUp();
#ifndef _WIN32
    // The HTTP library's client writes with plain send(): a service that answers and closes
    // before the request is all written (a refusal at once, a deadline) would end the test
    // process by SIGPIPE instead of failing the write.
    signal(SIGPIPE, SIG_IGN);
#endif
    ASSERT_CODE(net_start(), kNetOk);
    ASSERT_FALSE(dir_.path().empty());
}

void ServiceTest::TearDown() {
    end_cycle();
    // Stopped before the log is read, so a printed log covers the shutdown as well. A negative
    // status is not judged.
    int status = service_.stop();
    if (HasFailure()) {
        std::printf("--- service log ---\n%s-------------------\n", service_.log().c_str());
    } else if (status >= 0) {
        EXPECT_EQ(status, 0) << "the service did not stop in order";
    }
    EXPECT_CODE(net_stop(), kNetOk);
    MemSession::TearDown();
}

void ServiceOverStores::SetUp() {
    ServiceTest::SetUp();
    // Both are set before the test body can call start_service, which launches the process.
    service_.set_db(backend().fresh_db(dir_));
    service_.set_key_file(make_key_file(dir_));
}

void ServiceTest::start_service(const std::vector<std::string>& switches) {
    std::string error;
    ASSERT_TRUE(service_.start(dir_, switches, &error)) << error;
}

void ServiceTest::begin_cycle(const char* user_ident, const char* user_tag) {
    EXPECT_CODE(QVOSIFInitialize(), kSvcOk);
    EXPECT_CODE(
        QVOSIFSetValidationInfo(user_ident, user_tag, kClientIdent, kClientTag, kAppVersion),
        kSvcOk);
    // Set even when an expectation above failed, so that TearDown still shuts the opaque client
    // down.
    in_cycle_ = true;
}

SubmitOutcome ServiceTest::submit(const std::string& payload, const char* submit_ident) {
    SubmitOutcome outcome;
    PlatPtr<char> text;
    std::string url = service_.url();
    outcome.code = QVOSIFSubmit("TRACK_SUBMIT", "", submit_ident, "PREDEF-ENTITY", payload.data(),
                                static_cast<uint32_t>(payload.size()), url.c_str(),
                                &outcome.result_kind, text.out());
    if (text) {
        outcome.response_text = text.get();
    }
    return outcome;
}

void ServiceTest::end_cycle() {
    if (in_cycle_) {
        EXPECT_CODE(QVOSIFShutdown(), kSvcOk);
        // Lets a test end its cycle itself: the call from TearDown then does nothing.
        in_cycle_ = false;
    }
}

std::vector<SubmissionRecord> ServiceTest::stored() {
    return service_.submissions();
}

std::vector<ExchangeRecord> ServiceTest::exchanges() {
    std::string error;
    // Opens a second store on the service's database just for this read; it closes when the
    // function returns.
    std::unique_ptr<Store> store = Store::open({.db = service_.db_path()}, &error);
    EXPECT_TRUE(store) << error;
    return store ? all_exchanges(*store) : std::vector<ExchangeRecord>{};
}

std::vector<std::string> ServiceTest::exchange_kinds() {
    std::vector<std::string> kinds;
    for (const ExchangeRecord& exchange : exchanges()) {
        kinds.push_back(exchange.kind);
    }
    return kinds;
}
