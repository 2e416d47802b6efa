// The admin pages in a real headless Chromium (browser/admin_page.mjs, driven through
// playwright-core from npm): a service with two days of submissions behind it, a few uploaded
// now (one whose document holds a script and quotes, one whose submit ident does), and a few
// refused requests, checked as a person would see them. The overview's screenshot is left in
// the build tree (admin-overview.png) for the README.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cmath>
#include <ctime>
#include <fstream>

#include "service/support/service_fixture.h"
#include "support/command.h"

namespace {

constexpr const char* kToken = "browser-test-token-6b1e0c";
constexpr const char* kHostileIdent = "\"><script>alert(2)</script>";
constexpr const char* kGenerator = "Gen \"x\" <b>";
constexpr const char* kHostileDocument =
    "<TRACK_SUBMIT VERSION=\"1.0\" CLIENT_ID=\"1234\"><MEDIA_IDENTIFIERS><ALBUM_IDENTIFIER>"
    "<ID SOURCE=\"Murlowick\" NAME=\"MUI\">MUI-77</ID></ALBUM_IDENTIFIER></MEDIA_IDENTIFIERS>"
    "<FINGERPRINTS><FINGERPRINT GENERATOR=\"Gen &quot;x&quot; &lt;b&gt;\" TRACK_ORDINAL=\"1\">"
    "&lt;script&gt;alert(1)&lt;/script&gt; &quot;quoted&quot; &apos;single&apos;</FINGERPRINT>"
    "</FINGERPRINTS></TRACK_SUBMIT>";

std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

class AdminBrowser : public ServiceTest {
  protected:
    // Submissions over the last two days, as a service in use would have them: a daily rise
    // and fall, each hour's count written straight into the database before the service starts.
    int seed_two_days() {
        std::string error;
        std::unique_ptr<Store> store = Store::open({.db = dir_.file("service.db")}, &error);
        EXPECT_TRUE(store) << error;
        if (!store) {
            return 0;
        }
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        int total = 0;
        for (int hour = 47; hour >= 0; --hour) {
            const int count =
                static_cast<int>(14 + 11 * std::sin((47 - hour) * 0.27) + (hour * 7) % 5);
            std::vector<int64_t> ids;
            StoreStatus added = store->run([&](StoreTransaction& t) {
                ids.clear();
                for (int i = 0; i < count; ++i) {
                    SubmissionRecord s;
                    s.client_ident = "1234";
                    s.user_ident = "SEEDUSER0000001";
                    s.data_type = "TRACK_SUBMIT";
                    s.encoding = "PREDEF-ENTITY";
                    s.submit_ident = "woid_" + std::to_string(1000 + total + i) + ":seeded";
                    StoreStatus one = t.add_submission(
                        &s,
                        "<TRACK_SUBMIT VERSION=\"1.0\"><FINGERPRINTS><FINGERPRINT "
                        "ALGORITHM=\"2\" DURATION=\"41\">AQADtEmUaEkS</FINGERPRINT>"
                        "</FINGERPRINTS></TRACK_SUBMIT>");
                    if (!one.ok) {
                        return one;
                    }
                    ids.push_back(s.id);
                }
                return StoreStatus{};
            });
            EXPECT_TRUE(added.ok) << added.error;
            // Half past each earlier hour, and now for the current one.
            const int64_t hour_start = now - now % 3600;
            const std::string when =
                store_timestamp_at(hour == 0 ? now : hour_start - hour * 3600 + 1800);
            EXPECT_TRUE(sqlite_backend().execute(
                dir_.file("service.db"), "UPDATE submissions SET received = '" + when +
                                             "' WHERE id BETWEEN " + std::to_string(ids.front()) +
                                             " AND " + std::to_string(ids.back())));
            total += count;
        }
        return total;
    }
};

TEST_F(AdminBrowser, SlowShowsWhatWasStoredAndRunsNoScript) {
    const int seeded = seed_two_days();
    ASSERT_GT(seeded, 0);
    const std::string token_file = dir_.file("token");
    std::ofstream(token_file) << kToken << "\n";
    ASSERT_NO_FATAL_FAILURE(
        start_service({"--admin-listen", "127.0.0.1:0", "--admin-token-file", token_file}));

    begin_cycle();
    ASSERT_EQ(submit(kHostileDocument, "woid_7:11/02/26 09:14:03").code, 0u);
    ASSERT_EQ(submit(kHostileDocument, kHostileIdent).code, 0u);
    end_cycle();
    const std::vector<SubmissionRecord> rows = stored();
    ASSERT_EQ(rows.size(), static_cast<size_t>(seeded) + 2);
    // Refused: not the protocol, twice.
    httplib::Client client("127.0.0.1", service_.port());
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(client.Post("/vrsp/1.0", "<REQUESTS/>", "text/xml"));
    }

    const std::string screenshot = std::string(WOM_BINARY_DIR) + "/admin-overview.png";
    const std::string expectations = dir_.file("expected.json");
    std::ofstream(expectations)
        << "{\"url\": " << json_text("http://127.0.0.1:" + std::to_string(service_.admin_port()))
        << ", \"token\": " << json_text(kToken) << ", \"screenshot\": " << json_text(screenshot)
        << ", \"total\": " << rows.size() << ", \"hostileIdent\": " << json_text(kHostileIdent)
        << ", \"hostileId\": " << rows.back().id << ", \"generator\": " << json_text(kGenerator)
        << ", \"user\": " << json_text(rows.back().user_ident) << ", \"refused\": 2}\n";
    const std::string folder = WOM_BROWSER_TEST_DIR;
    std::ifstream installed(folder + "/node_modules/playwright-core/package.json");
    ASSERT_TRUE(installed) << "the browser test's packages are not installed: run "
                              "\"npm ci\" in "
                           << folder << " (scripts/run-tests does)";
    int status = -1;
    const std::string said =
        run_command("cd " + folder + " && node admin_page.mjs " + expectations + " 2>&1", &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_THAT(said, ::testing::HasSubstr("all checks passed"));
    std::ifstream png(screenshot, std::ios::binary);
    EXPECT_TRUE(png) << "no screenshot at " << screenshot;
}

}  // namespace
