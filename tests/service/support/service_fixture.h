// A fresh wom-service process per test, a started memory and network layer, and helpers that
// run one opaque submit cycle against it and read back what the service stored.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/support/store_backends.h"
#include "store.h"
#include "support/mem_session.h"
#include "support/service_process.h"

// What one QVOSIFSubmit came back with.
struct SubmitOutcome {
    uint32_t code = 0;
    uint32_t result_kind = 0xFFFFFFFF;  // untouched unless the submit command was checked
    std::string response_text;
};

class ServiceTest : public MemSession {
  protected:
    void SetUp() override;
    /* The memory and network layers started. */
    void TearDown() override;
    /* Ends a cycle left open and stops the service: its log printed when the test failed, else
       an exit status other than 0 fails it. */

    void start_service(const std::vector<std::string>& switches = {});
    /* Starts the service with switches; fails the test (fatally) when it does not come up. */

    void begin_cycle(const char* user_ident = nullptr, const char* user_tag = nullptr);
    /* QVOSIFInitialize and QVOSIFSetValidationInfo for client 1234, with the user given (null:
       none); a code other than kSvcOk fails the test. */
    SubmitOutcome submit(const std::string& payload, const char* submit_ident = "submit-1");
    /* One QVOSIFSubmit of a TRACK_SUBMIT with payload to the service: its code, result kind
       and response text. */
    void end_cycle();
    /* QVOSIFShutdown when a cycle is open (a code other than kSvcOk fails the test). */

    std::vector<SubmissionRecord> stored();
    /* What the service stored so far, oldest first (ServiceProcess::submissions). */
    std::vector<ExchangeRecord> exchanges();
    /* The journal's rows, oldest first, read through the store library; none, with a test
       failure, when the store cannot be opened. */
    std::vector<std::string> exchange_kinds();
    /* The kinds of those rows. */

    TempDir dir_{"wom-service"};
    ServiceProcess service_;
    bool in_cycle_ = false;
};

// The same over each store backend: the service keeps its records in a database of the
// backend's (INSTANTIATE_TEST_SUITE_P with store_backends()).
class ServiceOverStores : public ServiceTest,
                          public ::testing::WithParamInterface<const StoreBackend*> {
  protected:
    void SetUp() override;
    /* ServiceTest's, with the service's database a fresh one of the backend's. */
    const StoreBackend& backend() const { return *GetParam(); }
};

inline constexpr const char* kClientIdent = "1234";
inline constexpr const char* kClientTag = "CLIENT-TAG";
inline constexpr const char* kAppVersion = "2.5.1";
