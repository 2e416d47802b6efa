// The service's metrics as a scraper sees them: a known run of good, refused and garbage
// requests moves every counter by exactly what it should, reading them writes no journal row,
// promtool accepts the text, and --metrics off leaves no endpoint. Then the counters in process,
// bumped from many threads at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "metrics/service_metrics.h"
#include "service/support/raw_requests.h"
#include "service/support/service_fixture.h"
#include "support/command.h"

namespace {

using ::testing::HasSubstr;

using Samples = std::map<std::string, double>;

// Every sample line of the text exposition format: "name{labels}" to its value.
Samples parse_samples(const std::string& text) {
    Samples samples;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t space = line.rfind(' ');
        if (line.empty() || line[0] == '#' || space == std::string::npos) {
            continue;
        }
        samples[line.substr(0, space)] = std::strtod(line.c_str() + space + 1, nullptr);
    }
    return samples;
}

// What the promtool on PATH (or in $WOM_PROMTOOL) is: the test needs the real one.
std::string promtool() {
    const char* named = std::getenv("WOM_PROMTOOL");
    return named && *named ? named : "promtool";
}

class ServiceMetricsOverHttp : public ServiceTest {
  protected:
    void start(const std::vector<std::string>& switches) {
        ASSERT_NO_FATAL_FAILURE(start_service(switches));
        client_ = std::make_unique<httplib::Client>("127.0.0.1", service_.port());
        client_->set_read_timeout(10);
    }
    std::string scrape_text() {
        httplib::Result answer = client_->Get("/metrics");
        EXPECT_TRUE(answer);
        if (!answer) {
            return {};
        }
        EXPECT_EQ(answer->status, 200);
        EXPECT_THAT(answer->get_header_value("Content-Type"), HasSubstr("version=0.0.4"));
        return answer->body;
    }
    httplib::Result post(const httplib::Headers& headers, const std::string& body) {
        return client_->Post("/vrsp/1.0", headers, body, "application/x-qv-message");
    }

    std::unique_ptr<httplib::Client> client_;
};

// The sample of metric with labels, or 0 when the text holds none (a pair not yet seen).
double value(const Samples& samples, const std::string& key) {
    const auto found = samples.find(key);
    return found == samples.end() ? 0 : found->second;
}

TEST_F(ServiceMetricsOverHttp, CountersMoveByExactlyWhatTheRequestsDid) {
    ASSERT_NO_FATAL_FAILURE(start({"--max-body", "4096"}));
    const Samples before = parse_samples(scrape_text());

    // Good: a client's whole first cycle (key request, REGISTER, HELLO with SUBMIT).
    begin_cycle();
    ASSERT_EQ(submit("<TRACK_SUBMIT/>").code, 0u);
    end_cycle();
    const std::vector<std::string> good_kinds = exchange_kinds();

    // Refused, each for its own reason.
    const std::string key = offered_key(*client_);
    ASSERT_FALSE(key.empty());
    const httplib::Headers zipped = {{"X-QV-Protocol", kProtocolHeader},
                                     {"X-QV-Compression", "qv-zip"}};
    httplib::Headers ours = zipped;
    ours.emplace("X-QV-Encryption", "qv-crypt-3; key=" + key);
    std::string stale = key;
    stale.back() = stale.back() == '0' ? '1' : '0';
    httplib::Headers not_ours = zipped;
    not_ours.emplace("X-QV-Encryption", "qv-crypt-3; key=" + stale);
    const std::string unknown_user =
        "<REQUESTS><REQUEST CMD=\"SUBMIT\" IDENT=\"s\"><DATA TYPE=\"TRACK_SUBMIT\">x</DATA>"
        "</REQUEST><REQUEST CMD=\"HELLO\" IDENT=\"h\"><CLIENT><IDENT>1234</IDENT></CLIENT>"
        "<USER><IDENT>nobody</IDENT><IDENT_TAG>none</IDENT_TAG></USER></REQUEST></REQUESTS>";
    struct Refused {
        const char* what;
        httplib::Result answer;
        int status;
    };
    const Refused refused[] = {
        {"over --max-body", post(zipped, std::string(5000, 'x')), 413},
        {"no protocol header", post({}, "<REQUESTS/>"), 400},
        {"unsupported suite",
         post({{"X-QV-Protocol", kProtocolHeader}, {"X-QV-Encryption", "qv-crypt-1"}}, ""), 400},
        {"enciphered for a stale key", post(not_ours, sealed_body(stale, "<REQUESTS/>")), 400},
        {"a container that does not open", post(ours, std::string(300, 'z')), 400},
        {"not a REQUESTS document", post(zipped, zipped_body("<ANSWERS/>")), 200},
        {"an unknown user", post(zipped, zipped_body(unknown_user)), 200},
    };
    for (const Refused& r : refused) {
        ASSERT_TRUE(r.answer) << r.what;
        EXPECT_EQ(r.answer->status, r.status) << r.what;
    }
    // Garbage: another path, and bytes that are no HTTP request.
    httplib::Result elsewhere = client_->Get("/elsewhere");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->status, 404);
    // The library refuses it with 400 as it closes (the answer may not come through).
    std::string answer;
    ASSERT_TRUE(raw_exchange(service_.port(), "NOT A REQUEST LINE\r\n\r\n", &answer));

    const Samples after = parse_samples(scrape_text());
    const auto moved = [&](const std::string& key) {
        return value(after, key) - value(before, key);
    };
    const auto count_of = [&](const char* kind) {
        return static_cast<double>(std::count(good_kinds.begin(), good_kinds.end(), kind));
    };
    ASSERT_EQ(count_of("key"), 1) << "the cycle's journal";
    ASSERT_EQ(count_of("document"), 2) << "the cycle's journal";

    const std::pair<std::string, double> expected[] = {
        // The cycle, plus the key request made above; one document refused, one answered.
        {R"(wom_requests_total{kind="key",code="200"})", 2},
        {R"(wom_requests_total{kind="document",code="200"})", 3},
        {R"(wom_requests_total{kind="refused",code="413"})", 1},
        {R"(wom_requests_total{kind="refused",code="400"})", 1},
        {R"(wom_requests_total{kind="envelope",code="400"})", 3},
        {R"(wom_requests_total{kind="error-form",code="200"})", 1},
        {R"(wom_requests_total{kind="other",code="404"})", 1},
        {R"(wom_requests_total{kind="other",code="400"})", 1},
        // The reading before this one.
        {R"(wom_requests_total{kind="metrics",code="200"})", 1},
        {R"(wom_refused_requests_total{reason="body_too_large"})", 1},
        {R"(wom_refused_requests_total{reason="not_protocol"})", 1},
        {R"(wom_refused_requests_total{reason="unsupported_suite"})", 1},
        {R"(wom_refused_requests_total{reason="bad_key"})", 1},
        {R"(wom_refused_requests_total{reason="bad_container"})", 1},
        {R"(wom_refused_requests_total{reason="bad_document"})", 1},
        {R"(wom_refused_requests_total{reason="unknown_path"})", 1},
        {R"(wom_refused_requests_total{reason="bad_http"})", 1},
        {R"(wom_refused_requests_total{reason="store_failure"})", 0},
        {R"(wom_commands_total{command="REGISTER",code="10000"})", 1},
        {R"(wom_commands_total{command="HELLO",code="10000"})", 1},
        {R"(wom_commands_total{command="SUBMIT",code="10000"})", 1},
        {R"(wom_commands_total{command="HELLO",code="50005"})", 1},
        {R"(wom_commands_total{command="SUBMIT",code="50005"})", 1},
        {"wom_submissions_stored_total", 1},
        {"wom_registrations_total", 1},
        // Three documents were carried out, each one commit of the store.
        {"wom_store_commit_duration_seconds_count", 3},
        {R"(wom_request_duration_seconds_count{kind="envelope"})", 3},
        {R"(wom_request_duration_seconds_count{kind="document"})", 3},
    };
    for (const auto& [key, delta] : expected) {
        EXPECT_EQ(moved(key), delta) << key;
    }
    EXPECT_EQ(value(after, "wom_key_generation"), 1);
    EXPECT_GE(moved("wom_store_commits_total"), 3);
    EXPECT_GE(value(after, "wom_connections_open"), 1) << "the reading's own connection";
    EXPECT_EQ(value(after, "wom_store_pool_waits_total"), 0);
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(ServiceMetricsOverHttp, ReadingsWriteNoJournalRowAndPromtoolAcceptsThem) {
    ASSERT_NO_FATAL_FAILURE(start({"--rotate-key-after", "2"}));
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(offered_key(*client_).empty());
    }
    const size_t rows = exchanges().size();
    ASSERT_EQ(rows, 3u);
    std::string text;
    for (int i = 0; i < 5; ++i) {
        text = scrape_text();
    }
    EXPECT_EQ(exchanges().size(), rows) << "a reading wrote to the journal";
    // Readings are no protocol requests: the key set rotated once, after the second key
    // request, and never for them.
    EXPECT_EQ(value(parse_samples(text), "wom_key_generation"), 2);

    const std::string path = dir_.file("metrics.txt");
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    int status = -1;
    const std::string said =
        run_command(promtool() + " check metrics < " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << "promtool (" << promtool()
                         << ", from Debian's prometheus package) said: " << said;
}

TEST_F(ServiceMetricsOverHttp, OffMeansNoEndpoint) {
    ASSERT_NO_FATAL_FAILURE(start({"--metrics", "off"}));
    httplib::Result answer = client_->Get("/metrics");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
    begin_cycle();
    EXPECT_EQ(submit("<TRACK_SUBMIT/>").code, 0u);
}

// Many threads counting at once lose nothing (and, in the ThreadSanitizer tree, race on
// nothing): each kind of count ends at exactly what was added.
TEST(ServiceMetrics, CountsFromManyThreadsAddUp) {
    ServiceMetrics metrics;
    constexpr int kThreads = 8;
    constexpr int kEach = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&metrics, t] {
            for (int i = 0; i < kEach; ++i) {
                AnswerFacts facts;
                facts.kind = t % 2 ? "document" : "envelope";
                facts.refusal = t % 2 ? Refusal::kNone : Refusal::kBadContainer;
                facts.store_seconds = t % 2 ? 0.002 : -1;
                facts.commands.submissions_stored = t % 2;
                facts.commands.count("SUBMIT", kAnswerOk);
                metrics.count(facts, t % 2 ? 200 : 400, 0.001);
                metrics.count_admin(200);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const Samples samples = parse_samples(metrics.render(LiveReadings{}));
    const double half = kThreads / 2 * kEach;
    EXPECT_EQ(value(samples, R"(wom_requests_total{kind="document",code="200"})"), half);
    EXPECT_EQ(value(samples, R"(wom_requests_total{kind="envelope",code="400"})"), half);
    EXPECT_EQ(value(samples, R"(wom_refused_requests_total{reason="bad_container"})"), half);
    EXPECT_EQ(metrics.refused(Refusal::kBadContainer), half);
    EXPECT_EQ(value(samples, "wom_submissions_stored_total"), half);
    EXPECT_EQ(value(samples, R"(wom_commands_total{command="SUBMIT",code="10000"})"), 2 * half);
    EXPECT_EQ(value(samples, "wom_store_commit_duration_seconds_count"), half);
    EXPECT_EQ(value(samples, R"(wom_store_commit_duration_seconds_bucket{le="0.001"})"), 0);
    EXPECT_EQ(value(samples, R"(wom_store_commit_duration_seconds_bucket{le="0.0025"})"), half);
    EXPECT_NEAR(value(samples, "wom_store_commit_duration_seconds_sum"), half * 0.002, 1e-6);
    EXPECT_EQ(value(samples, R"(wom_admin_requests_total{code="200"})"), 2 * half);
}

}  // namespace
