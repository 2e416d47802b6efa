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
    void TearDown() override;

    // Starts the service with switches; fails the test when it does not come up.
    void start_service(const std::vector<std::string>& switches = {});

    // QVOSIFInitialize and QVOSIFSetValidationInfo for client 1234, with the user given.
    void begin_cycle(const char* user_ident = nullptr, const char* user_tag = nullptr);
    SubmitOutcome submit(const std::string& payload, const char* submit_ident = "submit-1");
    void end_cycle();

    std::vector<SubmissionRecord> stored();
    std::vector<ExchangeRecord> exchanges();
    std::vector<std::string> exchange_kinds();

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
    const StoreBackend& backend() const { return *GetParam(); }
};

inline constexpr const char* kClientIdent = "1234";
inline constexpr const char* kClientTag = "CLIENT-TAG";
inline constexpr const char* kAppVersion = "2.5.1";
