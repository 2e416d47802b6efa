// The admin pages over HTTP, as a script and a person's browser reach them: nothing of the data
// without the token (Bearer or the login form's cookie), markup from stored documents shown as
// text, bad page numbers and hostile searches answered sensibly, the listener's start refused
// where it would be open to the network, and open pages on loopback that answer only requests
// made to loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>

#include "service/support/service_fixture.h"
#include "support/child_process.h"

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// Letters, digits and hyphens only, so the token can stand as it is in a header, a cookie and a
// url-encoded form body.
constexpr const char* kToken = "admin-token-4f1d2a7c9e";
// Goes with the first submission only. The refused pages are searched for its "woid_secret" part,
// which no request in that test sends, so finding it would mean stored data got out.
constexpr const char* kSecretIdent = "woid_secret:01/02/26 10:11:12";
// Compared as a whole string, so directives in another order or with other spacing fail the tests
// as well as a changed source.
constexpr const char* kStrictPolicy =
    "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
    "frame-ancestors 'none'; base-uri 'none'";

// A TRACK_SUBMIT whose generator name and fingerprint text hold markup and quotes.
constexpr const char* kHostileDocument =
    "<TRACK_SUBMIT VERSION=\"1.0\"><FINGERPRINTS><FINGERPRINT GENERATOR=\"Gen &quot;x&quot; "
    "&lt;b&gt;\" TRACK_ORDINAL=\"3\">&lt;script&gt;alert(1)&lt;/script&gt; "
    "&quot;q&quot; &apos;s&apos;</FINGERPRINT></FINGERPRINTS></TRACK_SUBMIT>";

// Each test calls start() first: it runs the service, makes client_ for the admin port and fills
// user_ from what was stored. get() and bearer() build on that, and user_ then serves as a piece
// of real data to look for in answers.
class AdminPages : public ServiceTest {
  protected:
    // The service with its admin pages behind the token (or open, without one), and n
    // submissions of a fresh user.
    void start(bool with_token, int submissions = 1) {
        // A port alone is on loopback.
        std::vector<std::string> switches = {"--admin-listen", with_token ? "127.0.0.1:0" : "0"};
        if (with_token) {
            const std::string file = dir_.file("token");
            // The newline is there on purpose: the requests send the token without it, so they
            // succeed only if the service leaves the line end out of the token.
            std::ofstream(file) << kToken << "\n";
            switches.push_back("--admin-token-file");
            switches.push_back(file);
        }
        // A fatal assertion in a helper returns only from that helper. The wrapper ends start()
        // too, and tests wrap start() the same way so that none goes on with client_ still null.
        ASSERT_NO_FATAL_FAILURE(start_service(switches));
        // Both forms of the switch ask for port 0, so the real port is known only once the service
        // runs, and the client has to be made after that.
        ASSERT_NE(service_.admin_port(), 0);
        client_ = std::make_unique<httplib::Client>("127.0.0.1", service_.admin_port());
        begin_cycle();
        for (int i = 0; i < submissions; ++i) {
            // Each its own upload: the same user, ident and payload again would be the first
            // sent again, and stored once.
            const std::string payload = kHostileDocument + std::string(i > 1 ? i - 1 : 0, '\n');
            // With three submissions, the first has the secret ident and the plain document, the
            // second "woid_other" and the plain document, and the third "woid_other" with one
            // newline added. No two agree in both ident and payload.
            ASSERT_EQ(submit(payload, i == 0 ? kSecretIdent : "woid_other").code, 0u);
        }
        end_cycle();
        std::vector<SubmissionRecord> rows = stored();
        // Shows that no upload was merged with another, and guards rows[0] below. A test therefore
        // has to ask for at least one submission.
        ASSERT_EQ(rows.size(), static_cast<size_t>(submissions));
        user_ = rows[0].user_ident;
    }
    // The result is empty when no answer came at all, so callers assert on it before they look at
    // status or body.
    httplib::Result get(const std::string& path, const httplib::Headers& headers = {}) {
        return client_->Get(path.c_str(), headers);
    }
    httplib::Headers bearer(const std::string& token = kToken) {
        return {{"Authorization", "Bearer " + token}};
    }

    std::unique_ptr<httplib::Client> client_;
    std::string user_;
};

// Tries six paths with seven sets of headers, 42 requests that must all end at the login form, and
// then each path once with the right token.
TEST_F(AdminPages, WithoutTheTokenOnlyTheLoginForm) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    // The search path carries user_ itself, so the refusal page may not repeat the query either.
    // The path that does not exist must get the same 401, which keeps a refusal from telling which
    // pages there are.
    const std::vector<std::string> paths = {"/",
                                            "/submissions",
                                            "/submissions/1",
                                            "/refused",
                                            "/submissions?q=" + user_,
                                            "/no/such/page"};
    // The token cut to ten characters and the token with one more both fail, so neither a prefix
    // nor a longer string will do. The last entry shows that the cookie's value must be a session
    // and not the token.
    const std::vector<std::pair<const char*, httplib::Headers>> refused = {
        {"nothing", {}},
        {"a wrong token", bearer("not-the-token")},
        {"the token cut short", bearer(std::string(kToken).substr(0, 10))},
        {"the token and more", bearer(std::string(kToken) + "x")},
        {"another scheme", {{"Authorization", std::string("Basic ") + kToken}}},
        {"an invented session", {{"Cookie", "wom_admin_session=00112233445566778899"}}},
        {"the token as a cookie", {{"Cookie", std::string("wom_admin_session=") + kToken}}},
    };
    for (const std::string& path : paths) {
        for (const auto& [what, headers] : refused) {
            SCOPED_TRACE(path + " with " + what);
            httplib::Result answer = get(path, headers);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 401);
            EXPECT_EQ(answer->get_header_value("WWW-Authenticate"),
                      "Bearer realm=\"wom-service admin\"");
            EXPECT_EQ(answer->get_header_value("Content-Security-Policy"), kStrictPolicy);
            EXPECT_THAT(answer->body, HasSubstr("action=\"/login\""));
            EXPECT_THAT(answer->body, AllOf(Not(HasSubstr("woid_secret")), Not(HasSubstr(user_)),
                                            Not(HasSubstr("alert(")), Not(HasSubstr("Gen"))));
        }
        SCOPED_TRACE(path + " with the token");
        httplib::Result answer = get(path, bearer());
        ASSERT_TRUE(answer);
        // Only "not 401" is asked for, because one of the paths has no page and cannot be expected
        // to answer 200.
        EXPECT_NE(answer->status, 401);
        EXPECT_EQ(answer->get_header_value("Content-Security-Policy"), kStrictPolicy);
        EXPECT_EQ(answer->get_header_value("X-Content-Type-Options"), "nosniff");
    }
    // The counterpart of the searches above: with the token the ident and the user are on the
    // page, so their absence from the refusals means something.
    httplib::Result list = get("/submissions", bearer());
    ASSERT_TRUE(list);
    EXPECT_THAT(list->body, AllOf(HasSubstr("woid_secret:01/02/26 10:11:12"), HasSubstr(user_)));
    // What needs no token holds no data.
    httplib::Result style = get("/style.css");
    ASSERT_TRUE(style);
    EXPECT_EQ(style->status, 200);
    EXPECT_THAT(style->get_header_value("Content-Type"), HasSubstr("text/css"));
    // The log gives the reason for a refusal but must not hold the token that was tried.
    EXPECT_THAT(service_.log(), HasSubstr("refused: a wrong token"));
    EXPECT_THAT(service_.log(), Not(HasSubstr("not-the-token")));
}

TEST_F(AdminPages, LoginFormSetsAStrictCookieThatLogOutEnds) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    httplib::Result wrong =
        client_->Post("/login", "token=guess", "application/x-www-form-urlencoded");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 401);
    EXPECT_FALSE(wrong->has_header("Set-Cookie"));
    EXPECT_THAT(wrong->body, HasSubstr("not the admin token"));

    httplib::Result login = client_->Post("/login", std::string("token=") + kToken,
                                          "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    // The client does not follow redirects by default, so the 303 and its cookie can be checked
    // here. A browser would go on to "/" with a GET.
    EXPECT_EQ(login->status, 303);
    EXPECT_EQ(login->get_header_value("Location"), "/");
    const std::string cookie = login->get_header_value("Set-Cookie");
    EXPECT_THAT(cookie, AllOf(HasSubstr("; HttpOnly"), HasSubstr("; SameSite=Strict"),
                              HasSubstr("; Path=/")));
    EXPECT_THAT(cookie, Not(HasSubstr(kToken))) << "the cookie is a session, not the token";
    // Keeps the name and value and drops the attributes, as a Cookie header wants it: "name=abc;
    // HttpOnly; Path=/" becomes "name=abc".
    const std::string session = cookie.substr(0, cookie.find(';'));

    httplib::Result overview = get("/", {{"Cookie", session}});
    ASSERT_TRUE(overview);
    EXPECT_EQ(overview->status, 200);
    EXPECT_THAT(overview->body, HasSubstr("action=\"/logout\""));

    httplib::Result logout = client_->Post("/logout", {{"Cookie", session}}, "", "text/plain");
    ASSERT_TRUE(logout);
    EXPECT_EQ(logout->status, 303);
    EXPECT_THAT(logout->get_header_value("Set-Cookie"), HasSubstr("Max-Age=0"));
    // Max-Age=0 only asks the browser to forget the cookie. Sending the old one again shows that
    // the service itself has ended the session.
    httplib::Result after = get("/", {{"Cookie", session}});
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 401);
    EXPECT_THAT(after->body, HasSubstr("session has ended"));
}

TEST_F(AdminPages, StoredMarkupIsShownAsText) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    // The list and the single page both show the generator's name, so each has to escape it.
    for (const char* path : {"/submissions", "/submissions/1"}) {
        SCOPED_TRACE(path);
        httplib::Result answer = get(path, bearer());
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200);
        // Not one tag came through from the document: every "<" of it is a reference.
        EXPECT_THAT(answer->body, Not(HasSubstr("<script")));
        EXPECT_THAT(answer->body, Not(HasSubstr("<b>")));
        // The name is Gen "x" <b> once the XML is parsed, and this is that value escaped a single
        // time. A second escaping would give "&amp;quot;" and fail here.
        EXPECT_THAT(answer->body, HasSubstr("Gen &quot;x&quot; &lt;b&gt;"));
    }
    httplib::Result one = get("/submissions/1", bearer());
    ASSERT_TRUE(one);
    // The document as its XML text, escaped once more for the page.
    EXPECT_THAT(one->body, HasSubstr("&amp;lt;script&amp;gt;alert(1)&amp;lt;/script&amp;gt;"));
    // The document's own tags have a bare "<" and so become "&lt;", while the script text inside
    // was already "&lt;script" in the XML and so becomes "&amp;lt;script" above.
    EXPECT_THAT(one->body, HasSubstr("&lt;FINGERPRINT GENERATOR="));
    // The table is made from parsed values, not from XML text, so the name is escaped once here;
    // the 3 is the document's TRACK_ORDINAL.
    EXPECT_THAT(one->body, HasSubstr("<td class=\"number\">1</td><td>Gen &quot;x&quot; &lt;b&gt;"
                                     "</td><td>3</td>"));
}

TEST_F(AdminPages, BadRequestsAreAnsweredSensibly) {
    ASSERT_NO_FATAL_FAILURE(start(true, 3));
    struct Case {
        std::string path;
        int status;
        const char* says;
    };
    // Page values that are not whole numbers from 1 get 400, while well-formed ones past the end
    // get 404 like page 2. 18446744073709551615 is the largest 64-bit unsigned value, so it and
    // the longer number must not wrap round to a page that exists. The quoted searches must match
    // nothing, which shows they are taken as plain text, and 201 letters are one byte past the
    // limit. "woid_other" finds two of the three submissions.
    const Case cases[] = {
        {"/submissions?page=1", 200, "Page 1 of 1"},
        {"/submissions?page=2", 404, "The list has 1 page."},
        {"/submissions?page=0", 400, "whole number from 1"},
        {"/submissions?page=-1", 400, "whole number from 1"},
        {"/submissions?page=1e3", 400, "whole number from 1"},
        {"/submissions?page=99999999999999999999999999999999", 404, "The list has 1 page."},
        {"/submissions?page=18446744073709551615", 404, "The list has 1 page."},
        {"/submissions?q=%27%20OR%20%271%27%3D%271", 200, "0 submissions with"},
        {"/submissions?q=x%27%3B%20DROP%20TABLE%20submissions%3B%20--", 200, "0 submissions"},
        {"/submissions?q=%3Cscript%3Ealert(3)%3C%2Fscript%3E", 200,
         "\xE2\x80\x9C&lt;script&gt;alert(3)&lt;/script&gt;\xE2\x80\x9D"},
        {"/submissions?q=" + std::string(201, 'a'), 400, "at most 200 bytes"},
        {"/submissions?q=woid_other", 200, "2 submissions with"},
        {"/submissions/999", 404, "No submission 999"},
        {"/submissions/abc", 404, "no such page"},
        {"/submissions/99999999999999999999999", 404, "no such page"},
        {"/refused?before=x", 400, "whole number"},
        {"/refused?before=99999999999999999999999", 400, "whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        httplib::Result answer = get(c.path, bearer());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_THAT(answer->body, HasSubstr(c.says));
        // Error answers must be complete pages too, not bare status lines or pages cut off part
        // way.
        EXPECT_THAT(answer->body, HasSubstr("</html>"));
        // Matters most for the search that holds a script tag, since the page repeats the searched
        // text.
        EXPECT_THAT(answer->body, Not(HasSubstr("<script")));
        EXPECT_EQ(answer->get_header_value("Content-Security-Policy"), kStrictPolicy);
    }
    EXPECT_EQ(stored().size(), 3u) << "nothing searched for changed the store";
}

TEST_F(AdminPages, OverviewCountsAndCharts) {
    ASSERT_NO_FATAL_FAILURE(start(true, 2));
    httplib::Result overview = get("/", bearer());
    ASSERT_TRUE(overview);
    ASSERT_EQ(overview->status, 200);
    const std::string& page = overview->body;
    EXPECT_THAT(page, HasSubstr("<span class=\"value\">2</span><span class=\"label\">submissions "
                                "stored</span>"));
    // One user for two submissions, because start() uploads both within a single cycle.
    EXPECT_THAT(page, HasSubstr("<span class=\"value\">1</span><span class=\"label\">users"));
    size_t bars = 0;
    // Each search begins one past the last match; starting at the match itself would find the same
    // bar for ever.
    for (size_t at = page.find("<rect class=\"bar\""); at != std::string::npos;
         at = page.find("<rect class=\"bar\"", at + 1)) {
        ++bars;
    }
    EXPECT_EQ(bars, 48u);
    // The current hour, the last bar, holds both.
    const size_t last = page.rfind("<rect class=\"bar\"");
    // Cuts out the last bar alone, up to its closing tag, so that a count in an earlier bar or in
    // the headline figures cannot satisfy the check.
    EXPECT_THAT(page.substr(last, page.find("</rect>", last) - last), HasSubstr(": 2 submissions"));
    EXPECT_THAT(page, HasSubstr("Generation 1, made "));
}

TEST_F(AdminPages, OpenOnLoopbackAnswersOnlyLoopbackHosts) {
    ASSERT_NO_FATAL_FAILURE(start(false));
    httplib::Result open = get("/submissions");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->status, 200);
    EXPECT_THAT(open->body, HasSubstr("every user of this machine can read them"));
    // The Host header may come with or without a port, and 1234 is not tied to the port in use, so
    // the name is what counts.
    for (const char* host : {"localhost:1234", "127.0.0.1"}) {
        httplib::Result local = get("/", {{"Host", host}});
        ASSERT_TRUE(local);
        EXPECT_EQ(local->status, 200) << host;
    }
    // A page of another site that points its name at 127.0.0.1 gets nothing.
    httplib::Result rebound = get("/submissions", {{"Host", "attacker.example:8081"}});
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->status, 403);
    EXPECT_THAT(rebound->body, Not(HasSubstr(user_)));
    EXPECT_THAT(service_.log(), HasSubstr("ask for no token"));
}

// The listener is refused where anyone could reach open pages, and a token file that holds no
// token stops the start rather than leaving the pages open.
TEST(AdminListener, RefusesToStartOpenToTheNetwork) {
    TempDir dir("wom-admin");
    // The file exists and can be read but holds only white space, which must count as no token.
    // The case with the missing file covers the other way to fail.
    std::ofstream(dir.file("empty-token")) << "\n  \n";
    struct Case {
        std::vector<std::string> switches;
        int status;
        const char* says;
    };
    // Status 2 goes with switches that are wrong in themselves, status 1 with a token file that
    // cannot be used. An address needs its port, "127.0.0" is one part short, and 70000 is above
    // the highest port, 65535.
    const Case cases[] = {
        {{"--admin-listen", "0.0.0.0:0"}, 2, "needs --admin-token-file"},
        {{"--admin-listen", "192.168.1.1:8081"}, 2, "needs --admin-token-file"},
        {{"--admin-listen", "127.0.0.1"}, 2, "bad value for --admin-listen"},
        {{"--admin-listen", "127.0.0:8081"}, 2, "bad value for --admin-listen"},
        {{"--admin-listen", "127.0.0.1:70000"}, 2, "bad value for --admin-listen"},
        {{"--admin-listen", "127.0.0.1:0", "--admin-token-file", dir.file("empty-token")},
         1,
         "holds no admin token"},
        {{"--admin-listen", "127.0.0.1:0", "--admin-token-file", dir.file("missing")},
         1,
         "cannot read the admin token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches[1]);
        // Runs the process directly, since ServiceProcess::start() stops a service that prints no
        // listening line and the exit status could not be checked. Port 0 keeps a port already in
        // use from being the reason it ends.
        std::vector<std::string> argv = {WOM_SERVICE_EXE, "--db", dir.file("service.db"), "--port",
                                         "0"};
        argv.insert(argv.end(), c.switches.begin(), c.switches.end());
        ChildProcess process;
        std::string error;
        const std::string log = dir.file("service.log");
        ASSERT_TRUE(process.start(argv, log, &error)) << error;
        std::string line;
        // Failing to read a line is the success here: a line would mean the service got as far as
        // announcing itself. The exit status and the log then show that it ended for the expected
        // reason.
        EXPECT_FALSE(process.read_line(&line, 10000)) << "it started: " << line;
        EXPECT_EQ(process.wait_exit(10000), c.status);
        std::ifstream in(log);
        const std::string said((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        EXPECT_THAT(said, HasSubstr(c.says));
    }
}

}  // namespace
