// Destroying a manager whose worker is held in an upload: a server that answers one byte at a
// time keeps every receive inside the readiness limit, so the worker cannot end by itself. The
// destruction waits its full minute, warns, and leaves the queue and the log to the worker.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "manager/manager_constants.h"
#include "manager/support/manager_fixture.h"
#include "queue/submission_worker.h"
#include "support/script_server.h"

namespace managertest {
namespace {

using ::testing::ElementsAre;

// A status line and a header that never ends: 200 bytes at 500 ms, far longer than the wait.
nettest::Script Dripping() {
    nettest::Script script{nettest::read_request()};
    const std::string answer = "HTTP/1.0 200 OK\r\nX-Drip: " + std::string(175, 'a');
    for (char byte : answer) {
        script.push_back(nettest::send(std::string(1, byte)));
        script.push_back(nettest::pause_ms(500));
    }
    return script;
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class StuckWorker : public ManagerTest {
  protected:
    void SetUp() override {
        ManagerTest::SetUp();
        catcher_.reset();  // the worker uploads, into the dripping server
        Install("good");
        server_.emplace(std::vector<nettest::Script>{Dripping()});
        ASSERT_TRUE(server_->ok());
    }
    void TearDown() override {
        // Whatever happened, the worker is let go before the fixture counts what is left.
        server_.reset();
        EXPECT_TRUE(WaitUntil([] { return queue_running_workers() == 0; }, 20000));
        (void)manager_test_release_kept();  // counted by the test where it matters
        ManagerTest::TearDown();
    }

    std::optional<nettest::ScriptServer> server_;
};

TEST_F(StuckWorker, SlowDestructionWaitsAMinuteThenWarnsAndLeavesTheQueue) {
    WriteRegistry({"\"opaque_override_url\"=\"" + server_->url("/vrsp/1.0") + "\""});
    host_.state() = one_disc_state({test_request(u"wo-1", 3)});
    ASSERT_TRUE(Start());
    ASSERT_EQ(RunTrack(3), 1);
    // The worker has sent its first request and now reads the answer byte by byte.
    ASSERT_TRUE(WaitUntil([&] { return !server_->requests().empty(); }, 10000));
    ASSERT_EQ(queue_running_workers(), 1);

    auto begun = std::chrono::steady_clock::now();
    Stop();
    auto took = std::chrono::steady_clock::now() - begun;
    EXPECT_GE(took, std::chrono::milliseconds(kWorkerStopWaitMs));
    EXPECT_LT(took, std::chrono::milliseconds(kWorkerStopWaitMs + 10000));
    // Still uploading: its queue and log must outlive the manager.
    EXPECT_EQ(queue_running_workers(), 1);
    EXPECT_EQ(manager_test_release_kept(), 0u);
    std::vector<std::string> lines = LogLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_THAT(std::vector<std::string>(lines.end() - 2, lines.end()),
                ElementsAre("WARNING - Submission thread did not shut down in 60000 ms.",
                            "INFO - Shutting down."));
    EXPECT_EQ(server_->connections(), 1);

    // Once the server lets go the worker ends, and writes nothing more to the closed log.
    server_.reset();
    ASSERT_TRUE(WaitUntil([] { return queue_running_workers() == 0; }, 20000));
    EXPECT_EQ(LogLines(), lines);
    EXPECT_EQ(manager_test_release_kept(), 1u);
}

}  // namespace
}  // namespace managertest
