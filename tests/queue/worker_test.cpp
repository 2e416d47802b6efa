// The worker with real uploads to wom-service: waking, passes, shut-down with jobs queued, and
// jobs that got no answer tried again in push order, refusals not, a stop ending the wait; and
// against scripted peers, which failures count as answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/net_errors.h"
#include "net/socket_layer.h"
#include "queue/support/queue_fixture.h"
#include "support/loopback_port.h"
#include "support/regex_matchers.h"
#include "support/script_server.h"

namespace {

using queuetest::AwaitNoWorkers;
using queuetest::QueueTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Worker : public QueueTest {
  protected:
    std::vector<std::string> StoredIdents() {
        std::vector<std::string> idents;
        for (const SubmissionRecord& s : Stored()) {
            idents.push_back(s.submit_ident);
        }
        return idents;
    }
    // Polls the service's store until it holds count submissions; false after timeout_ms.
    bool AwaitStored(size_t count, int timeout_ms) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (Stored().size() < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // Every line that names the ident, in log order, without its level word.
    std::vector<std::string> LinesNaming(const std::string& ident) {
        std::vector<std::string> lines;
        for (const std::string& line : LogLines()) {
            if (line.find(ident) != std::string::npos) {
                // The line is kept whole, so a matcher has to spell out the level word too. The
                // search takes any part of a line: back-1 would also find back-10.
                lines.push_back(line);
            }
        }
        return lines;
    }
};

TEST_F(Worker, TwoSignalsBeforeItWakesGiveOnePassOverEveryJob) {
    StartService();
    for (const char* ident : {"a", "b", "c"}) {
        ASSERT_EQ(queue_->Push(MakeJob(ident, ServiceUrl()).release()), kQueueOk);
    }
    // Both signals are given before the worker exists, so they are pending together when it first
    // waits.
    ASSERT_EQ(queue_->Signal(), kQueueOk);
    ASSERT_EQ(queue_->Signal(), kQueueOk);
    StartWorker();
    ASSERT_TRUE(AwaitStored(3, 30000));
    EXPECT_THAT(StoredIdents(), ElementsAre("a", "b", "c"));

    // The two signals left nothing set behind: an unsignalled push waits for the next one.
    ASSERT_TRUE(AwaitLines("Shutting down opaque submit.", 3, 10000));
    // The line awaited above comes once per attempt, so three of them mean the first pass is
    // through its jobs; a pass still uploading could pick d up without a signal.
    ASSERT_EQ(queue_->Push(MakeJob("d", ServiceUrl()).release()), kQueueOk);
    // A signal left over would wake the worker within this pause and log the submit line.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(CountLines("Submitting track submit d."), 0);
    ASSERT_EQ(queue_->Signal(), kQueueOk);
    ASSERT_TRUE(AwaitStored(4, 30000));
    EXPECT_THAT(StoredIdents(), ElementsAre("a", "b", "c", "d"));
}

TEST_F(Worker, StopWithJobsQueuedDestroysThemUnuploadedAndSaysSo) {
    StartService();
    StartWorker();  // idle: nothing signals it
    for (const char* ident : {"q-1", "q-2", "q-3"}) {
        ASSERT_EQ(queue_->Push(MakeJob(ident, ServiceUrl()).release()), kQueueOk);
    }
    // Stop is set before the signal, so the worker wakes to a queue whose Pop refuses although
    // three jobs are in it.
    ASSERT_TRUE(StopWorker(10000));
    EXPECT_EQ(CountLines("Submitting track submit"), 0) << "a stopping worker takes no job";

    // Called here, not left to TearDown, so that the warnings can be checked; TearDown then finds
    // the queue empty.
    queue_destroy_queued_jobs(queue_.get(), log_.get());
    EXPECT_THAT(LogLines(),
                testing::IsSupersetOf(
                    {"WARNING - Shutting down: track submit q-1 is dropped unuploaded.",
                     "WARNING - Shutting down: track submit q-2 is dropped unuploaded.",
                     "WARNING - Shutting down: track submit q-3 is dropped unuploaded."}));
    TrackSubmit* left = nullptr;
    EXPECT_EQ(queue_->Drain(&left), kQueueRefused);
    EXPECT_THAT(Stored(), IsEmpty());
    // Not even one exchange was recorded, which rules out an upload that was begun and broken off.
    EXPECT_THAT(ExchangeKinds(), IsEmpty());
}

// The service is down when the job starts and comes up on the same port a moment later.
TEST_F(Worker, JobThatGotNoAnswerArrivesOnceTheServiceIsBack) {
    const uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/vrsp/1.0";
    StartWorker();
    PushAndSignal(MakeJob("back-1", url));
    ASSERT_TRUE(AwaitLines("No answer for track submit back-1", 1, 20000));
    // Starts only after the warning, so the first attempt has surely failed and success can come
    // only from a retry.
    StartService({"--port", std::to_string(port)});
    ASSERT_EQ(service_.port(), port);
    ASSERT_TRUE(AwaitLines("Successfully, opaquely submitted", 1, 30000));
    ASSERT_TRUE(AwaitLines("Shutting down opaque submit.", 2, 10000));

    std::vector<SubmissionRecord> stored = Stored();
    ASSERT_EQ(stored.size(), 1u) << "exactly once";
    EXPECT_EQ(stored[0].submit_ident, "back-1");
    // At least one, because a service that takes longer than the 2000 ms back-off to come up makes
    // the second attempt fail too.
    EXPECT_GE(CountLines("Error (0x9008012b) from QVOSIFSubmit."), 1) << "refused connection";
    EXPECT_THAT(LinesNaming("back-1"),
                testing::Contains(FullyMatches(
                    "WARNING - No answer for track submit back-1 \\(0x9008012b\\); trying again "
                    "in 2000 ms\\.")));
}

TEST_F(Worker, RefusalByTheServiceIsFinal) {
    StartService({"--answer-code", "SUBMIT=30001"});
    StartWorker();
    PushAndSignal(MakeJob("no-1", ServiceUrl()));
    PushAndSignal(MakeJob("no-2", ServiceUrl()));
    // The second job's upload comes only after the first is done with.
    ASSERT_TRUE(AwaitLines("Shutting down opaque submit.", 2, 30000));
    // One submit line per job, no warning and two errors in all: an answer, even a refusal, ends a
    // job, and the worker goes on to the next.
    EXPECT_EQ(CountLines("Submitting track submit no-1."), 1);
    EXPECT_EQ(CountLines("Submitting track submit no-2."), 1);
    EXPECT_EQ(CountLines("No answer"), 0);
    EXPECT_EQ(CountLines("Error (0x90170547) from QVOSIFSubmit."), 2);
}

#ifdef WOM_TEST_HOOKS
TEST_F(Worker, JobsPushedDuringTheBackoffWaitTheirTurn) {
    // Waits of 100 and 200 ms allow three attempts. They are set before the worker starts, and the
    // fixture's TearDown clears them.
    queue_test_set_backoff_ms(100, 200);
    StartService();
    // Nothing listens on this port, so each attempt is refused at connecting and gets no answer.
    const std::string dead = "http://127.0.0.1:" + std::to_string(free_loopback_port()) + "/x";
    StartWorker();
    PushAndSignal(MakeJob("dead", dead));
    ASSERT_TRUE(AwaitLines("No answer for track submit dead", 1, 20000));
    PushAndSignal(MakeJob("live", ServiceUrl()));
    // The live job is pushed while the dead one is in its back-off. The worker keeps push order,
    // so once live is stored, dead is settled and the log holds the full sequence.
    ASSERT_TRUE(AwaitStored(1, 30000));

    std::vector<std::string> order;
    for (const std::string& line : LogLines()) {
        if (line.rfind("INFO - Submitting track submit", 0) == 0 ||
            line.find("No answer") != std::string::npos) {
            order.push_back(line);
        }
    }
    // Attempt, 100 ms, attempt, 200 ms, attempt, drop: live starts only after dead's third
    // failure, never in one of the waits.
    EXPECT_THAT(order, ElementsAre("INFO - Submitting track submit dead.",
                                   "WARNING - No answer for track submit dead (0x9008012b); trying "
                                   "again in 100 ms.",
                                   "INFO - Submitting track submit dead.",
                                   "WARNING - No answer for track submit dead (0x9008012b); trying "
                                   "again in 200 ms.",
                                   "INFO - Submitting track submit dead.",
                                   "WARNING - No answer for track submit dead in 3 attempts; it is "
                                   "dropped.",
                                   "INFO - Submitting track submit live."));
}

// Each peer's answer (or silence) as the real socket layer, HTTP client and protocol see it,
// and how many attempts the worker gives the job for it.
TEST_F(Worker, AnswersAreFinalAndSilenceIsTriedThreeTimes) {
    using namespace nettest;
    queue_test_set_backoff_ms(10, 10);
    const std::string dripped = "HTTP/1.0 200 OK\r\nX-Drip: aaaaaaaaaaaaaaaaaaaa";
    Script dripping{read_request()};
    for (char byte : dripped) {
        dripping.push_back(send(std::string(1, byte)));
        dripping.push_back(pause_ms(50));
    }
    const struct {
        const char* what;
        Script script;
        uint32_t code;
        int attempts;
        uint32_t ready_limit_s;  // 0: the normal limits
        uint32_t exchange_limit_ms;
    } cases[] = {
        {"HTTP 404", answer("HTTP/1.0 404 Not Found\r\n\r\ngone"), kNetHttpClientError, 1, 0, 0},
        {"HTTP 503", answer("HTTP/1.0 503 Busy\r\n\r\nlater"), kNetHttpServerError, 3, 0, 0},
        {"close before any byte", {read_request()}, kNetHttpServerError, 3, 0, 0},
        {"close after the status line", answer("HTTP/1.0 200 OK\r\n"), kNetHttpServerError, 3, 0,
         0},
        {"redirect loop",
         answer("HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:{port}/x\r\n\r\n"),
         kNetTooManyRedirects, 1, 0, 0},
        {"unusable Location",
         answer("HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:70000/\r\n\r\n"), kNetBadLocation,
         1, 0, 0},
        {"silence", {read_request(), silent_ms(20000)}, kNetTimeout, 3, 1, 0},
        {"drip past the exchange limit", dripping, kNetTimeout, 3, 0, 300},
    };
    int index = 0;
    int cycles = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.ready_limit_s != 0) {
            net_test_set_ready_limit(c.ready_limit_s);
        }
        if (c.exchange_limit_ms != 0) {
            net_test_set_exchange_limit_ms(c.exchange_limit_ms);
        }
        ScriptServer server({c.script});
        ASSERT_TRUE(server.ok());
        if (index == 0) {
            StartWorker();
        }
        const std::string ident = "peer-" + std::to_string(index++);
        char error[64];
        std::snprintf(error, sizeof error, "Error (0x%08x) from QVOSIFSubmit.", c.code);
        const int errors_before = CountLines(error);
        PushAndSignal(MakeJob(ident, server.url("/vrsp/1.0")));
        // Every attempt ends its cycle with that line; one more attempt than expected would
        // begin within the short back-off.
        cycles += c.attempts;
        ASSERT_TRUE(AwaitLines("Shutting down opaque submit.", cycles, 30000));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        net_test_clear_ready_limit();
        net_test_clear_exchange_limit();
        EXPECT_EQ(CountLines("Submitting track submit " + ident + "."), c.attempts);
        int no_answer = 0;
        for (const std::string& line : LinesNaming(ident)) {
            no_answer += line.find("No answer for track submit") != std::string::npos;
        }
        // A final failure says nothing of answers; a retried one says so before each wait and
        // once more when it gives up.
        EXPECT_EQ(no_answer, c.attempts == 1 ? 0 : c.attempts);
        EXPECT_EQ(CountLines(error) - errors_before, c.attempts);
    }
}

TEST_F(Worker, StopDuringTheBackoffEndsTheWorkerAtOnce) {
    // 600000 ms is ten minutes, far beyond the 10 s given to StopWorker below, so the stop passes
    // only if it cuts the wait short.
    queue_test_set_backoff_ms(600000, 600000);
    const std::string dead = "http://127.0.0.1:" + std::to_string(free_loopback_port()) + "/x";
    StartWorker();
    PushAndSignal(MakeJob("waiting", dead));
    ASSERT_TRUE(AwaitLines("trying again in 600000 ms", 1, 20000));
    // Ten minutes of back-off left; the stop must not sit them out.
    EXPECT_TRUE(StopWorker(10000));
    EXPECT_EQ(CountLines("WARNING - Stopping: track submit waiting is dropped before its next "
                         "attempt."),
              1);
    // Still one: the stop ends the wait without a last attempt.
    EXPECT_EQ(CountLines("Submitting track submit waiting."), 1);
}
#endif

}  // namespace
