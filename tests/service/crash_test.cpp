// What the service has acknowledged stays stored when the process is killed outright: no
// orderly stop, no checkpoint, only what the database holds at that moment. Once one request
// at a time, once with many documents committed together.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/plat_ptr.h"
#include "protocol/qvzip.h"
#include "server.h"
#include "service/support/service_fixture.h"

namespace {

using ::testing::HasSubstr;

std::string payload_for(int number) {
    return "<TRACK_SUBMIT><N>" + std::to_string(number) + "</N></TRACK_SUBMIT>";
}

class ServiceCrash : public ServiceOverStores {
  protected:
    void kill_service() {
        ASSERT_GT(service_.pid(), 0);
        ASSERT_EQ(kill(service_.pid(), SIGKILL), 0);
        // Reaps it; a killed process has no exit status.
        EXPECT_EQ(service_.stop(), -1);
    }
};

TEST_P(ServiceCrash, AcknowledgedSubmissionsSurviveKill9) {
    start_service();
    begin_cycle();
    constexpr int kSubmissions = 5;
    for (int i = 0; i < kSubmissions; ++i) {
        std::string ident = "crash-" + std::to_string(i);
        SubmitOutcome outcome = submit(payload_for(i), ident.c_str());
        ASSERT_EQ(outcome.code, 0u) << outcome.response_text;
        ASSERT_EQ(outcome.result_kind, 0u);
    }
    // Killed straight after the last answer arrived.
    kill_service();

    std::vector<SubmissionRecord> rows = stored();
    ASSERT_EQ(rows.size(), static_cast<size_t>(kSubmissions));
    for (int i = 0; i < kSubmissions; ++i) {
        EXPECT_EQ(rows[i].submit_ident, "crash-" + std::to_string(i));
        EXPECT_EQ(rows[i].payload, payload_for(i));
    }

    // A service started over what the killed one left knows its user and keeps storing.
    start_service();
    SubmitOutcome after = submit(payload_for(kSubmissions), "after-restart");
    ASSERT_EQ(after.code, 0u) << after.response_text;
    EXPECT_THAT(after.response_text, HasSubstr("CODE=\"10000\""));
    rows = stored();
    ASSERT_EQ(rows.size(), static_cast<size_t>(kSubmissions + 1));
    EXPECT_EQ(rows.back().submit_ident, "after-restart");
    EXPECT_EQ(rows.back().user_ident, rows.front().user_ident);
}

// The plain text of an answer compressed but not enciphered (the documents announce no key).
std::string unzip(const httplib::Result& answer) {
    PlatPtr<uint8_t> plain;
    uint32_t length = 0;
    if (!answer || answer->status != 200 ||
        qvzip_decompress(kQvZipName, reinterpret_cast<const uint8_t*>(answer->body.data()),
                         static_cast<uint32_t>(answer->body.size()), plain.out(), &length) != 0) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(plain.get()), length);
}

// Clients upload side by side, so the service commits their documents together, and it is
// killed while they do: every submission it answered OK is stored.
TEST_P(ServiceCrash, AcknowledgedUnderLoadSurviveKill9) {
    constexpr int kClients = 8;
    constexpr int kAcknowledgedBeforeKill = 200;
    start_service();
    std::vector<UserRecord> users(kClients);
    for (int c = 0; c < kClients; ++c) {
        users[c].ident = "load-" + std::to_string(c);
        users[c].tag = "TAG-" + std::to_string(c);
        users[c].client_ident = kClientIdent;
        users[c].client_tag = kClientTag;
        users[c].app_version = kAppVersion;
        ASSERT_TRUE(service_.add_user(users[c]));
    }
    std::atomic<int> acknowledged{0};
    std::vector<std::vector<std::string>> answered(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", service_.port());
            client.set_read_timeout(10);
            for (int n = 0;; ++n) {
                const std::string payload =
                    "client " + std::to_string(c) + " upload " + std::to_string(n);
                const std::string document =
                    "<REQUESTS><REQUEST CMD=\"SUBMIT\" IDENT=\"s1\"><DATA TYPE=\"T\">" + payload +
                    "</DATA></REQUEST><REQUEST CMD=\"HELLO\" IDENT=\"h1\"><CLIENT><IDENT>" +
                    kClientIdent + "</IDENT></CLIENT><USER><IDENT>" + users[c].ident +
                    "</IDENT><IDENT_TAG>" + users[c].tag +
                    "</IDENT_TAG></USER></REQUEST></REQUESTS>";
                httplib::Result answer = client.Post(
                    kServicePath, {{"X-QV-Protocol", "vrsp; version=2"}}, document, "text/xml");
                if (!answer) {
                    return;  // the service is gone
                }
                if (unzip(answer).find("IDENT=\"s1\" CODE=\"10000\"") != std::string::npos) {
                    answered[c].push_back(payload);
                    ++acknowledged;
                }
            }
        });
    }
    while (acknowledged < kAcknowledgedBeforeKill) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill_service();
    for (std::thread& client : clients) {
        client.join();
    }

    std::set<std::string> kept;
    for (const SubmissionRecord& row : stored()) {
        EXPECT_TRUE(kept.insert(row.payload).second) << "stored twice: " << row.payload;
    }
    size_t total = 0;
    for (int c = 0; c < kClients; ++c) {
        for (const std::string& payload : answered[c]) {
            EXPECT_EQ(kept.count(payload), 1u) << "acknowledged but lost: " << payload;
        }
        total += answered[c].size();
    }
    std::printf("%zu acknowledged before the kill, %zu stored\n", total, kept.size());
    EXPECT_GE(total, static_cast<size_t>(kAcknowledgedBeforeKill));
}

INSTANTIATE_TEST_SUITE_P(, ServiceCrash, ::testing::ValuesIn(store_backends()), store_backend_name);

}  // namespace
