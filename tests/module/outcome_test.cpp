// What became of each submission, as a host written in plain C hears it through the
// "workordermanager3" table: the real module, the good test plug-in and the real wom-service
// (misbehaving where a case needs it), the host in a process of its own (c_host/outcome_host.c)
// that writes every event it is given to a file this test reads. And that such a host may
// unload the module after a shut-down that gave up on a stuck upload thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "module/support/module_host.h"
#include "module/support/module_paths.h"
#include "net/net_errors.h"
#include "platform/os/socket.h"
#include "protocol/protocol_errors.h"
#include "queue/queue_errors.h"
#include "support/codes.h"
#include "support/command.h"
#include "support/files.h"
#include "support/loopback_port.h"
#include "support/scoped_env.h"
#include "support/script_server.h"
#include "support/service_process.h"
#include "support/temp_dir.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct Event {
    char observer = '?';
    std::string state;
    int attempt = 0;
    uint32_t code = 0;
    int service_code = 0;
    int next_wait_ms = 0;
    bool text = false;
    std::string thread;
    std::string ident;
};

// The short form the expectations are written in: observer, state, attempt and thread.
std::string summary(const Event& e) {
    return std::string(1, e.observer) + " " + e.state + " " + std::to_string(e.attempt) + " " +
           e.thread;
}

std::vector<std::string> summaries(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const Event& e : events) {
        out.push_back(summary(e));
    }
    return out;
}

class SubmissionOutcomes : public ::testing::Test {
  protected:
    void SetUp() override {
        // For this test's own sockets: free ports and the scripted server.
        ASSERT_EQ(os_socket_startup(), 0);
        sockets_started_ = true;
        ASSERT_FALSE(dir_.path().empty());
        plugin_dir_ = dir_.path() + kSeparator + "plugins";
        copy_test_plugin("good", plugin_dir_);
    }
    void TearDown() override {
        if (HasFailure()) {
            std::printf("--- host ---\n%s--- events ---\n%s--- service log ---\n%s---\n",
                        output_.c_str(), read_file(events_path()).c_str(), service_.log().c_str());
        }
        service_.stop();
        if (sockets_started_) {
            (void)os_socket_cleanup();  // nothing to tell once the test is over
        }
    }

    void StartService(const std::vector<std::string>& switches, uint16_t port = 0) {
        std::string error;
        ASSERT_TRUE(service_.start(service_dir_, switches, &error, port)) << error;
    }

    // Runs the host to its end with the service address and the steps; meanwhile, when given,
    // runs on this thread while the host does. The host's exit status (0: it saw nothing
    // wrong).
    int RunHost(const std::string& url, int tracks, const std::vector<std::string>& steps,
                const std::function<void()>& meanwhile = {},
                const std::string& module = module_library_path()) {
        std::string arguments = module + " " + plugin_dir_ + " " + url + " " + events_path() + " " +
                                std::to_string(tracks);
        for (const std::string& step : steps) {
            arguments += " " + step;
        }
        // In the sanitizer tree the leak check of this toolchain cannot read the dynamic TLS of
        // a C program's thread that used a loaded library's thread-local data: it crashes at
        // the host's exit. Without the TLS scan a block held only from thread-local storage is
        // reported rather than missed, so leaks are still found.
        const char* lsan = std::getenv("LSAN_OPTIONS");
        ScopedEnv no_tls_scan("LSAN_OPTIONS",
                              std::string(lsan != nullptr ? lsan : "") + ":use_tls=0");
        int status = -1;
        std::thread host([&] { output_ = run_program(WOM_OUTCOME_HOST, arguments, &status); });
        if (meanwhile) {
            meanwhile();
        }
        host.join();
        // The host's standard output is in text mode: CR LF on Windows.
        std::erase(output_, '\r');
        return status;
    }

    std::string events_path() const { return dir_.file("events.txt"); }

    std::vector<Event> Events() const {
        std::vector<Event> events;
        std::istringstream lines(read_file(events_path()));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("#", 0) == 0) {
                continue;  // the host's own marks
            }
            std::vector<std::string> fields;
            size_t start = 0;
            for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
                fields.push_back(line.substr(start, tab - start));
            }
            fields.push_back(line.substr(start));
            if (fields.size() != 9) {
                ADD_FAILURE() << "event line of " << fields.size() << " fields: " << line;
                continue;
            }
            Event e;
            e.observer = fields[0].empty() ? '?' : fields[0][0];
            e.state = fields[1];
            e.attempt = std::stoi(fields[2]);
            e.code = static_cast<uint32_t>(std::stoul(fields[3], nullptr, 16));
            e.service_code = std::stoi(fields[4]);
            e.next_wait_ms = std::stoi(fields[5]);
            e.text = fields[6] == "text";
            e.thread = fields[7];
            e.ident = fields[8];
            events.push_back(e);
        }
        return events;
    }

    // Polls the events file until a line holds the text; false after timeout_ms.
    bool AwaitLine(const std::string& text, int timeout_ms) const {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            if (read_file(events_path()).find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string DeadUrl(uint16_t port) const {
        return "http://127.0.0.1:" + std::to_string(port) + "/vrsp/1.0";
    }

    TempDir dir_{"wom-outcomes"};
    TempDir service_dir_{"wom-outcomes-service"};
    ServiceProcess service_;
    std::string plugin_dir_;
    std::string output_;
    bool sockets_started_ = false;
};

TEST_F(SubmissionOutcomes, UploadedAfterQueuedAndTheWaitEndsDrained) {
    StartService({});
    ASSERT_EQ(RunHost(service_.url(), 1, {"observe", "A", "feed", "1", "wait", "30000"}), 0);
    EXPECT_NE(output_.find("wait 30000: 0"), std::string::npos) << "drained, not timed out";
    const std::vector<Event> events = Events();
    EXPECT_THAT(summaries(events), ElementsAre("A QUEUED 0 host", "A UPLOADED 1 upload"));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_CODE(events[1].code, kSvcOk);
    EXPECT_EQ(events[1].service_code, 0);
    EXPECT_FALSE(events[1].text);
    EXPECT_EQ(events[0].ident, events[1].ident);
    EXPECT_EQ(events[0].ident.rfind("woid_wo-1:", 0), 0u) << events[0].ident;
    // What the host heard is what the service holds.
    const std::vector<SubmissionRecord> stored = service_.submissions();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].submit_ident, events[1].ident);
}

TEST_F(SubmissionOutcomes, ARefusalIsFinalAndCarriesTheServicesAnswer) {
    StartService({"--answer-code", "SUBMIT=30001"});
    ASSERT_EQ(RunHost(service_.url(), 1, {"observe", "A", "feed", "1", "wait", "30000"}), 0);
    const std::vector<Event> events = Events();
    EXPECT_THAT(summaries(events), ElementsAre("A QUEUED 0 host", "A REFUSED 1 upload"));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_CODE(events[1].code, kSvcCommandFailed30001);
    EXPECT_EQ(events[1].service_code, 30001);
    EXPECT_TRUE(events[1].text);
}

TEST_F(SubmissionOutcomes, AnErrorDocumentIsARefusalWithItsCode) {
    StartService({"--error-form", "50010"});
    ASSERT_EQ(RunHost(service_.url(), 1, {"observe", "A", "feed", "1", "wait", "30000"}), 0);
    const std::vector<Event> events = Events();
    EXPECT_THAT(summaries(events), ElementsAre("A QUEUED 0 host", "A REFUSED 1 upload"));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_CODE(events[1].code, kSvcErrorDocument50010);
    EXPECT_EQ(events[1].service_code, 50010);
}

// Nothing listens at first; the service comes up on that port once the host has heard that
// the first attempt got no answer.
TEST_F(SubmissionOutcomes, NoAnswerThenBackIsRetryingThenUploaded) {
    const uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    const int status =
        RunHost(DeadUrl(port), 1, {"observe", "A", "feed", "1", "wait", "60000"}, [&] {
            ASSERT_TRUE(AwaitLine("\tRETRYING\t", 30000));
            StartService({}, port);
        });
    ASSERT_EQ(status, 0);
    const std::vector<Event> events = Events();
    EXPECT_THAT(summaries(events),
                ElementsAre("A QUEUED 0 host", "A RETRYING 1 upload", "A UPLOADED 2 upload"));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_CODE(events[1].code, kNetConnectionRefused);
    EXPECT_EQ(events[1].next_wait_ms, 2000);
    EXPECT_CODE(events[2].code, kSvcOk);
    EXPECT_EQ(service_.submissions().size(), 1u);
}

// The full back-off: 2 s, then 10 s.
TEST_F(SubmissionOutcomes, SlowNoAnswerForGoodIsRetryingTwiceThenFailed) {
    const uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    ASSERT_EQ(RunHost(DeadUrl(port), 1, {"observe", "A", "feed", "1", "wait", "60000"}), 0);
    const std::vector<Event> events = Events();
    EXPECT_THAT(summaries(events), ElementsAre("A QUEUED 0 host", "A RETRYING 1 upload",
                                               "A RETRYING 2 upload", "A FAILED 3 upload"));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].next_wait_ms, 2000);
    EXPECT_EQ(events[2].next_wait_ms, 10000);
    EXPECT_EQ(events[3].next_wait_ms, 0);
    for (size_t i = 1; i < events.size(); ++i) {
        EXPECT_CODE(events[i].code, kNetConnectionRefused) << i;
        EXPECT_EQ(events[i].service_code, 0) << i;
    }
}

// Every answer comes late, so the first upload is under way while the rest wait: of 26 tracks
// one is under way, 24 fill the queue and the last finds it full. Shut-down lets the upload
// under way finish and drops the queued ones.
TEST_F(SubmissionOutcomes, AFullQueueFailsAtOnceAndShutDownDropsWhatIsQueued) {
    StartService({"--delay-ms", "1500"});
    // The short wait gives the upload thread time to take the first job.
    std::vector<std::string> steps = {"observe", "A", "feed", "1", "wait", "300"};
    for (int track = 2; track <= 26; ++track) {
        steps.insert(steps.end(), {"feed", std::to_string(track)});
    }
    steps.push_back("shutdown");
    ASSERT_EQ(RunHost(service_.url(), 26, steps), 0);
    EXPECT_NE(output_.find("wait 300: 1"), std::string::npos) << "time up: the upload is slow";

    std::vector<std::string> expected;
    for (int track = 1; track <= 25; ++track) {
        expected.push_back("A QUEUED 0 host");
    }
    expected.push_back("A FAILED 0 host");
    expected.push_back("A UPLOADED 1 upload");
    for (int track = 2; track <= 25; ++track) {
        expected.push_back("A DROPPED 0 upload");
    }
    const std::vector<Event> events = Events();
    EXPECT_THAT(summaries(events), ElementsAreArray(expected));
    ASSERT_EQ(events.size(), expected.size());
    EXPECT_CODE(events[25].code, kQueueFull);
    EXPECT_EQ(events[25].ident.rfind("woid_wo-26:", 0), 0u) << events[25].ident;
    EXPECT_EQ(events[26].ident, events[0].ident);
    for (int i = 27; i < 51; ++i) {
        EXPECT_EQ(events[static_cast<size_t>(i)].ident, events[static_cast<size_t>(i - 26)].ident)
            << "dropped in queue order";
    }
    EXPECT_EQ(service_.submissions().size(), 1u);
}

TEST_F(SubmissionOutcomes, AnObserverReplacedWhileAnUploadIsUnderWayIsNeverCalledAgain) {
    StartService({"--delay-ms", "700"});
    ASSERT_EQ(RunHost(service_.url(), 1,
                      {"observe", "A", "feed", "1", "wait", "500", "observe", "B", "wait", "30000",
                       "observe", "none", "shutdown"}),
              0);
    EXPECT_NE(output_.find("wait 500: 1"), std::string::npos) << "still under way";
    EXPECT_THAT(summaries(Events()), ElementsAre("A QUEUED 0 host", "B UPLOADED 1 upload"));
}

// The host replaces A while A is being called on the upload thread (it takes a second over
// each such call): the entry waits for that call, and A hears nothing afterwards.
TEST_F(SubmissionOutcomes, ReplacingAnObserverInTheMiddleOfACallWaitsForTheCall) {
    StartService({});
    ASSERT_EQ(RunHost(service_.url(), 2,
                      {"observe", "A", "slow", "A", "feed", "1", "replace-in-call", "B", "feed",
                       "2", "wait", "30000"}),
              0);
    EXPECT_NE(output_.find("replace-in-call B: 0"), std::string::npos);
    EXPECT_THAT(summaries(Events()), ElementsAre("A QUEUED 0 host", "A UPLOADED 1 upload",
                                                 "B QUEUED 0 host", "B UPLOADED 1 upload"));
}

// A server that answers one byte every half second holds the upload thread in its receive far
// past WomShutdown's wait (cut to a second here). WomShutdown gives up, tells the host the
// submissions are dropped, and the host unloads the module at once, as hosts do. Only then does
// the server let go: the thread wakes in the module's code and runs it to its end, which it can
// only do while the module is still mapped. The host process must live on and end well.
TEST_F(SubmissionOutcomes, SlowTheModuleMayBeUnloadedWhileAStuckUploadThreadStillRuns) {
    if (hooks_library_path().empty()) {
        GTEST_SKIP() << "built without the test hooks";
    }
    nettest::Script dripping{nettest::read_request()};
    const std::string answer = "HTTP/1.0 200 OK\r\nX-Drip: " + std::string(175, 'a');
    for (char byte : answer) {
        dripping.push_back(nettest::send(std::string(1, byte)));
        dripping.push_back(nettest::pause_ms(500));
    }
    auto server = std::make_unique<nettest::ScriptServer>(std::vector<nettest::Script>{dripping});
    ASSERT_TRUE(server->ok());
    const std::string go = dir_.file("go");
    const auto begun = std::chrono::steady_clock::now();
    const int status = RunHost(
        server->url("/vrsp/1.0"), 2,
        {"observe", "A", "feed", "1", "feed", "2", "await-file", go, "30000", "stop-wait", "1000",
         "shutdown", "unload", "mapped", "sleep", "15000", "mapped"},
        [&] {
            // The host shuts down only once the upload thread is in the drip.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (server->requests().empty() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ASSERT_FALSE(server->requests().empty()) << "no upload reached the server";
            write_file(go, "go");
            ASSERT_TRUE(AwaitLine("# unloaded", 30000));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(server->connections(), 1) << "still in its first exchange";
            server.reset();  // the drip ends: the thread goes on
        },
        hooks_library_path());
    EXPECT_EQ(status, 0) << "the host process did not end well";
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::seconds(15));
    EXPECT_NE(output_.find("shutdown: 0"), std::string::npos);
    // Still mapped once the host had let it go, for the thread that had not ended; at the end
    // the Windows thread has given its reference back with its last instruction, while a POSIX
    // library that pinned itself stays.
    EXPECT_NE(output_.find("unload: 1\nmapped: yes\n"), std::string::npos);
#ifdef _WIN32
    EXPECT_NE(output_.find("mapped: no\nhost done"), std::string::npos);
#else
    EXPECT_NE(output_.find("mapped: yes\nhost done"), std::string::npos);
#endif
    // What was given up on is told before WomShutdown returns, on the host's thread.
    EXPECT_THAT(summaries(Events()), ElementsAre("A QUEUED 0 host", "A QUEUED 0 host",
                                                 "A DROPPED 0 host", "A DROPPED 0 host"));
}

}  // namespace
