// Production's side of the queue against a slow service: ten pushes come back before the
// first upload is through, and every submission arrives in push order, byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "queue/support/queue_fixture.h"

namespace {

using queuetest::QueueTest;

class QueueEndToEnd : public QueueTest {};

TEST_F(QueueEndToEnd, TenJobsArriveInPushOrderWhilePushesNeverWait) {
    // Every answer comes 150 ms late, so one upload (key, REGISTER, SUBMIT) takes 450 ms.
    StartService({"--delay-ms", "150"});
    StartWorker();
    std::vector<std::string> idents;
    std::vector<std::string> rendered;
    std::vector<std::unique_ptr<TrackSubmit>> jobs;
    for (int i = 0; i < 10; ++i) {
        idents.push_back("woid_" + std::to_string(i) + ":12/22/26 14:31:1" + std::to_string(i));
        // Each payload differs, with markup, an entity and multi-byte text inside.
        jobs.push_back(MakeJob(idents.back(), ServiceUrl(),
                               std::string(static_cast<size_t>(i) * 37, 'A' + i) +
                                   " &lt;&amp;&gt; \xE6\x9D\xB1 '\"" + std::to_string(i)));
        rendered.push_back(Render(*jobs.back()));
    }
    for (std::unique_ptr<TrackSubmit>& job : jobs) {
        PushAndSignal(std::move(job));
    }
    // Pushing did not wait for any upload: the first cannot be through yet.
    EXPECT_TRUE(Stored().empty());

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Stored().size() < idents.size() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::vector<SubmissionRecord> stored = Stored();
    ASSERT_EQ(stored.size(), idents.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stored[i].submit_ident, idents[i]);
        EXPECT_EQ(stored[i].payload, rendered[i]);
    }
    // The service stores before it answers; the last answer is still on its way.
    ASSERT_TRUE(AwaitLines("Shutting down opaque submit.", 10, 10000));
    EXPECT_EQ(CountLines("Successfully, opaquely submitted"), 10);
}

}  // namespace
