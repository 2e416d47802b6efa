// Several service processes as one service: behind the shipped haproxy configuration over
// PostgreSQL while the key set rotates, one of them killed under load, SQLite processes sharing
// one file; and a database that is not there, goes away or is named wrongly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "net/net_errors.h"
#include "protocol/protocol_errors.h"
#include "service/support/haproxy_process.h"
#include "service/support/pg_cluster.h"
#include "service/support/service_fixture.h"
#include "service/support/store_backends.h"
#include "support/codes.h"
#include "support/files.h"
#include "support/loopback_port.h"

namespace {

using ::testing::HasSubstr;

// What one wom-upload-client reported.
struct ClientReport {
    std::vector<std::string> acked;
    std::vector<std::string> lost;
    bool done = false;
};

// Runs wom-upload-client processes side by side against url, each with count uploads named
// after its prefix; on_ack is called (from their reader threads) at every acknowledgement.
class UploadClients {
  public:
    UploadClients(
        const TempDir& dir, const std::string& url, const std::vector<std::string>& prefixes,
        int count, std::function<void()> on_ack = [] {})
        : reports_(prefixes.size()) {
        for (size_t i = 0; i < prefixes.size(); ++i) {
            readers_.emplace_back([&, i, url, prefix = prefixes[i], count, on_ack] {
                ChildProcess client;
                std::string error;
                if (!client.start({WOM_UPLOAD_CLIENT_EXE, url, prefix, std::to_string(count)},
                                  dir.file("client-" + prefix + ".log"), &error)) {
                    return;
                }
                std::string line;
                while (client.read_line(&line, 60000)) {
                    std::istringstream words(line);
                    std::string what, ident;
                    words >> what >> ident;
                    if (what == "ack") {
                        reports_[i].acked.push_back(ident);
                        on_ack();
                    } else if (what == "lost") {
                        reports_[i].lost.push_back(line);
                    } else if (what == "done") {
                        reports_[i].done = true;
                        break;
                    }
                }
                client.wait_exit(10000);
            });
        }
    }
    // Waits for every client to end; what each reported.
    std::vector<ClientReport> finish() {
        for (std::thread& reader : readers_) {
            reader.join();
        }
        readers_.clear();
        return reports_;
    }
    ~UploadClients() {
        for (std::thread& reader : readers_) {
            reader.join();
        }
    }

  private:
    std::vector<ClientReport> reports_;
    std::vector<std::thread> readers_;
};

// How many times each submit ident is stored in db.
std::map<std::string, int> stored_idents(const std::string& db) {
    std::string error;
    std::unique_ptr<Store> store = Store::open({.db = db}, &error);
    EXPECT_TRUE(store) << error;
    std::map<std::string, int> idents;
    if (store) {
        for (const SubmissionRecord& row : all_submissions(*store)) {
            ++idents[row.submit_ident];
        }
    }
    return idents;
}

// Services that share one database and key file, and haproxy in front of them.
class SharedServices : public ::testing::Test {
  protected:
    void start(const std::string& db, size_t count, const std::vector<std::string>& switches) {
        db_ = db;
        key_file_ = make_key_file(dir_);
        std::vector<uint16_t> ports;
        for (size_t i = 0; i < count; ++i) {
            auto service = std::make_unique<ServiceProcess>();
            service->set_db(db_);
            service->set_key_file(key_file_);
            dirs_.push_back(std::make_unique<TempDir>("wom-service"));
            std::string error;
            ASSERT_TRUE(service->start(*dirs_.back(), switches, &error)) << error;
            ports.push_back(service->port());
            services_.push_back(std::move(service));
        }
        std::string error;
        ASSERT_TRUE(proxy_.start(dir_, ports, &error)) << error;
    }
    void TearDown() override {
        proxy_.stop();
        for (size_t i = 0; i < services_.size(); ++i) {
            if (HasFailure()) {
                std::printf("--- service %zu log ---\n%s", i + 1, services_[i]->log().c_str());
            }
            services_[i]->stop();
        }
    }
    // Every acknowledged upload is stored exactly once, and nothing is stored twice.
    void expect_each_acknowledged_once(const std::vector<ClientReport>& reports, size_t* acked) {
        const std::map<std::string, int> stored = stored_idents(db_);
        *acked = 0;
        for (const ClientReport& report : reports) {
            EXPECT_TRUE(report.done) << "a client did not finish";
            for (const std::string& ident : report.acked) {
                const auto found = stored.find(ident);
                EXPECT_TRUE(found != stored.end() && found->second == 1)
                    << ident << " acknowledged, stored "
                    << (found == stored.end() ? 0 : found->second) << " times";
            }
            *acked += report.acked.size();
        }
        for (const auto& [ident, times] : stored) {
            EXPECT_EQ(times, 1) << ident << " stored " << times << " times";
        }
    }

    TempDir dir_{"wom-scale"};
    std::string db_;
    std::string key_file_;
    std::vector<std::unique_ptr<TempDir>> dirs_;
    std::vector<std::unique_ptr<ServiceProcess>> services_;
    HaproxyProcess proxy_;
};

const std::vector<std::string> kClients = {"a", "b", "c", "d"};

// A key request answered by one process and the body by another: the key set is one for all
// of them, so every upload goes through while the processes keep rotating it.
TEST_F(SharedServices, ThreeOverPostgresBehindTheProxyWhileTheKeysRotate) {
    PgCluster* cluster = shared_pg_cluster();
    ASSERT_TRUE(cluster);
    ASSERT_NO_FATAL_FAILURE(start(cluster->fresh_database(), 3,
                                  {"--rotate-key-after", "15", "--pool-size", "4", "--key-poll",
                                   "1", "--trusted-proxy", "127.0.0.1"}));
    constexpr int kUploads = 15;
    UploadClients clients(dir_, proxy_.url(), kClients, kUploads);
    const std::vector<ClientReport> reports = clients.finish();
    size_t acked = 0;
    expect_each_acknowledged_once(reports, &acked);
    for (const ClientReport& report : reports) {
        EXPECT_THAT(report.lost, ::testing::IsEmpty());
    }
    EXPECT_EQ(acked, kClients.size() * kUploads);
    EXPECT_GT(pg_count(db_, "SELECT max(generation) FROM key_generations"), 2)
        << "the key set rotated while they uploaded";
}

// One process killed outright under load: what it acknowledged is stored, nothing twice (the
// clients send what got no answer again, to whichever process the proxy picks), and the others
// go on serving.
TEST_F(SharedServices, OneKilledUnderLoadLosesNothingAcknowledged) {
    PgCluster* cluster = shared_pg_cluster();
    ASSERT_TRUE(cluster);
    ASSERT_NO_FATAL_FAILURE(start(cluster->fresh_database(), 3, {"--pool-size", "4"}));
    constexpr int kUploads = 40;
    std::atomic<int> acked_so_far{0};
    std::atomic<bool> killed{false};
    std::atomic<int> acked_at_kill{0};
    UploadClients clients(dir_, proxy_.url(), kClients, kUploads, [&] {
        if (++acked_so_far == 30 && !killed.exchange(true)) {
            acked_at_kill = acked_so_far.load();
            EXPECT_EQ(kill(services_[1]->pid(), SIGKILL), 0);
        }
    });
    const std::vector<ClientReport> reports = clients.finish();
    ASSERT_TRUE(killed);
    size_t acked = 0;
    expect_each_acknowledged_once(reports, &acked);
    std::printf("%zu acknowledged, %d of them before the kill\n", acked, acked_at_kill.load());
    EXPECT_GT(acked, static_cast<size_t>(acked_at_kill.load()) + 40) << "the others kept serving";
    EXPECT_TRUE(services_[0]->running());
    EXPECT_TRUE(services_[2]->running());
    EXPECT_EQ(services_[1]->stop(), -1);
}

// Processes on one machine sharing one SQLite file share its key set too.
TEST_F(SharedServices, SqliteProcessesShareOneFileAndItsKeys) {
    ASSERT_NO_FATAL_FAILURE(
        start(dir_.file("shared.db"), 2, {"--rotate-key-after", "10", "--key-poll", "1"}));
    constexpr int kUploads = 15;
    UploadClients clients(dir_, proxy_.url(), {"a", "b", "c"}, kUploads);
    const std::vector<ClientReport> reports = clients.finish();
    size_t acked = 0;
    expect_each_acknowledged_once(reports, &acked);
    EXPECT_EQ(acked, 3u * kUploads);
    EXPECT_GT(sqlite_backend().count(db_, "SELECT max(generation) FROM key_generations"), 1);
    // Key texts are hex digits; sealed, they are as good as random bytes, of which few are.
    std::string error;
    std::unique_ptr<Store> store = Store::open({.db = db_}, &error);
    ASSERT_TRUE(store) << error;
    std::vector<KeyGenerationRecord> generations;
    ASSERT_TRUE(store->newest_key_generations(kKeptKeyGenerations, &generations).ok);
    ASSERT_FALSE(generations.empty());
    for (const KeyGenerationRecord& row : generations) {
        const size_t hex = static_cast<size_t>(std::count_if(
            row.sealed.begin(), row.sealed.end(), [](char c) { return std::isxdigit(c) != 0; }));
        EXPECT_LT(hex * 4, row.sealed.size()) << "generation " << row.generation << " in the clear";
    }
}

struct ProgramRun {
    int status = -1;
    std::string err;
};

ProgramRun run_service(const TempDir& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {WOM_SERVICE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess process;
    std::string error;
    ProgramRun run;
    const std::string err = dir.file("err.log");
    std::remove(err.c_str());
    if (process.start(argv, err, &error)) {
        process.read_rest(20000);
        run.status = process.wait_exit(20000);
    }
    run.err = read_file(err);
    return run;
}

// A --db that names no usable database: one line saying what is wrong, exit status 2, and no
// password shown.
TEST(ServiceDatabase, ABadDatabaseIsRefusedInOneLine) {
    TempDir dir("wom-service");
    const std::string key = make_key_file(dir);
    const std::string port = std::to_string(free_loopback_port());
    struct Case {
        std::string db;
        const char* says;
    };
    const Case cases[] = {
        {"mysql://127.0.0.1/wom", "unknown scheme \"mysql\""},
        {"postgresql:///wom?host=" + dir.file("no-server-here"), "cannot connect"},
        {"postgresql://127.0.0.1:" + port + "/wom", "cannot connect"},
        {"postgresql://wom:s3cret@127.0.0.1:" + port + "/wom", "carries a password"},
        {"postgresql://127.0.0.1:" + port + "/wom?password=s3cret", "carries a password"},
        {"postgresql://[::1/wom", "not a PostgreSQL URI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.db);
        const ProgramRun run = run_service(dir, {"--db", c.db, "--key-file", key, "--port", "0"});
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, HasSubstr(c.says));
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_THAT(run.err, ::testing::Not(HasSubstr("s3cret")));
    }
    const ProgramRun keyless =
        run_service(dir, {"--db", "postgresql://127.0.0.1:" + port + "/wom", "--port", "0"});
    EXPECT_EQ(keyless.status, 2);
    EXPECT_THAT(keyless.err, HasSubstr("--key-file FILE is required"));
}

// The database stops under a running service: uploads are answered 500 (none is acknowledged,
// none stored), /readyz says 503, and both come back when the server does.
class ServiceOverAPrivateServer : public ServiceTest {};

TEST_F(ServiceOverAPrivateServer, AServerThatGoesAwayIsNeverAcknowledgedAndComesBack) {
    std::string error;
    std::unique_ptr<PgCluster> cluster = PgCluster::start(&error);
    ASSERT_TRUE(cluster) << error;
    service_.set_db(cluster->fresh_database());
    service_.set_key_file(make_key_file(dir_));
    start_service({"--statement-timeout", "2000"});
    httplib::Client health("127.0.0.1", service_.port());
    const auto ready = [&health] {
        httplib::Result answer = health.Get("/readyz");
        return answer ? answer->status : -1;
    };
    begin_cycle();
    ASSERT_CODE(submit("before", "before").code, kSvcOk);
    EXPECT_EQ(ready(), 200);

    ASSERT_TRUE(cluster->stop_server());
    EXPECT_CODE(submit("while away", "away").code, kNetHttpServerError);
    EXPECT_EQ(ready(), 503);

    ASSERT_TRUE(cluster->start_server());
    int status = -1;
    for (int i = 0; i < 100 && (status = ready()) != 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(status, 200);
    EXPECT_CODE(submit("after", "after").code, kSvcOk);
    std::set<std::string> idents;
    for (const SubmissionRecord& row : stored()) {
        idents.insert(row.submit_ident);
    }
    EXPECT_EQ(idents, (std::set<std::string>{"before", "after"}));
    end_cycle();
}

}  // namespace
