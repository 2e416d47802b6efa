// A completed track that really arrives: the manager's worker uploads to wom-service on
// loopback, and the served request leaves the host's list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "manager/support/manager_fixture.h"
#include "store.h"
#include "support/service_process.h"

namespace managertest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class RealUpload : public ManagerTest {
  protected:
    void SetUp() override {
        ManagerTest::SetUp();
        catcher_.reset();  // this time the worker uploads
        Install("good");
        std::string error;
        ASSERT_TRUE(service_.start(service_dir_, {}, &error)) << error;
        // The host's user was registered by an earlier run, so this one says hello at once.
        UserRecord user;
        user.ident = "user-1";
        user.tag = "USER-TAG";
        user.client_ident = "1234";
        user.client_tag = "CLIENT-TAG";
        user.app_version = "1";
        ASSERT_TRUE(service_.add_user(user));
    }
    // The reverse of SetUp: the base fixture goes down while the service still runs. The log is
    // printed last, so it covers the service's whole life, and only when something failed,
    // including in the two steps above.
    void TearDown() override {
        ManagerTest::TearDown();
        service_.stop();
        if (HasFailure()) {
            std::printf("--- service log ---\n%s---\n", service_.log().c_str());
        }
    }

    std::vector<SubmissionRecord> Stored() { return service_.submissions(); }
    // Polls the log every 20 ms. The text is looked for before the clock, so a line already there
    // succeeds even with a timeout of 0.
    bool AwaitLog(const std::string& text, int timeout_ms) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (CountLog(text) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Declared before the service, so it is destroyed after it.
    TempDir service_dir_{"wom-service"};
    ServiceProcess service_;
};

TEST_F(RealUpload, CompletedTrackArrivesAndLeavesTheList) {
    WriteRegistry({"\"opaque_override_url\"=\"" + service_.url() + "\""});
    host_.state() = one_disc_state({test_request(u"wo-1", 3), test_request(u"wo-2", 4)});
    ASSERT_TRUE(Start());
    ASSERT_EQ(RunTrack(3), 1);
    ASSERT_TRUE(AwaitLog("Successfully, opaquely submitted", 30000))
        << testing::PrintToString(LogLines());
    Stop();

    std::vector<SubmissionRecord> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_THAT(stored[0].submit_ident, StartsWith("woid_wo-1:"));
    EXPECT_EQ(stored[0].submit_ident.size(), std::string("woid_wo-1:").size() + 17);
    EXPECT_EQ(stored[0].client_ident, "1234");
    EXPECT_EQ(stored[0].user_ident, "user-1");
    EXPECT_EQ(stored[0].data_type, "TRACK_SUBMIT");
    EXPECT_THAT(stored[0].payload,
                HasSubstr("CLIENT_NAME=\"Player 11.0 : ZeltWOManager 2.6.205.200\""));
    EXPECT_THAT(stored[0].payload, HasSubstr("<ID SOURCE=\"Murlowick\" NAME=\"MUI\">mui-1</ID>"));
    EXPECT_THAT(stored[0].payload, HasSubstr("SUM=\"" + FingerprintSum(FeedAudio(), kFeedBytes) +
                                             "\" TRACK_ORDINAL=\"3\""));
    ASSERT_NE(KeptList(), nullptr);
    ASSERT_EQ(KeptList()->entries.size(), 1u);
    EXPECT_EQ(KeptList()->entries[0].work_order_id, u"wo-2");
}

}  // namespace
}  // namespace managertest
