/*
 * Gives tests a PostgreSQL server, driven through a shell script and reached over a Unix socket
 * folder. A state file ties the two together: the script gets its path on each call, and its
 * content is the socket folder from which connection URIs are built. One cluster is shared by the
 * whole process, either one already running or one started on first use, and tests separate their
 * data by creating databases in it. The SQL helpers open a new connection per call and report
 * failures to GoogleTest.
 */
#include "service/support/pg_cluster.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "support/command.h"
#include "support/files.h"

namespace {

// Runs scripts/pg-cluster with arguments; its output, and *ok whether it exited with 0.
std::string pg_cluster_script(const std::string& arguments, bool* ok) {
    int status = -1;
    // Standard error is merged into the output so that the script's own messages reach the failure
    // text.
    std::string out =
        run_command(std::string(WOM_PG_CLUSTER_SCRIPT) + " " + arguments + " 2>&1", &status);
    *ok = status == 0;
    return out;
}

// Whether a server answers on the socket folder dir.
bool answers(const std::string& dir) {
    const std::string conninfo = "host=" + dir + " user=postgres dbname=postgres connect_timeout=5";
    // PQping does not need a successful login. A server that is still starting up or shutting down
    // gives a different result and counts as not answering.
    return PQping(conninfo.c_str()) == PQPING_OK;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// A connection of the test's own, closed when it goes.
class TestConnection {
  public:
    explicit TestConnection(const std::string& uri) : conn_(PQconnectdb(uri.c_str())) {
        if (PQstatus(conn_) != CONNECTION_OK) {
            ADD_FAILURE() << "cannot connect to " << uri << ": " << PQerrorMessage(conn_);
        }
    }
    ~TestConnection() { PQfinish(conn_); }
    TestConnection(const TestConnection&) = delete;
    TestConnection& operator=(const TestConnection&) = delete;

    // A non-null result belongs to the caller, who must PQclear it. On failure the result is
    // already freed and nullptr comes back.
    PGresult* exec(const std::string& sql) {
        PGresult* result = PQexec(conn_, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            ADD_FAILURE() << sql << ": " << PQresultErrorMessage(result);
            PQclear(result);
            return nullptr;
        }
        return result;
    }

  private:
    PGconn* conn_;
};

}  // namespace

std::unique_ptr<PgCluster> PgCluster::start(std::string* error) {
    char pattern[] = "/tmp/wom-pg-state-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) {
        *error = "no state file";
        return nullptr;
    }
    // mkstemp has created the file, and only its name is needed from here on; the script is given
    // that name and the socket folder is read back from it below.
    close(fd);
    bool ok = false;
    const std::string out =
        trimmed(pg_cluster_script("start " + std::string(pattern) + " max_connections=200", &ok));
    if (!ok) {
        *error = "scripts/pg-cluster start failed: " + out;
        std::filesystem::remove(pattern);
        return nullptr;
    }
    return std::unique_ptr<PgCluster>(new PgCluster(pattern, trimmed(read_file(pattern)), true));
}

PgCluster::~PgCluster() {
    // A cluster that was merely found running is left up for its other users.
    if (owned_) {
        bool ok = false;
        (void)pg_cluster_script("stop " + state_, &ok);
    }
}

std::string PgCluster::uri(const std::string& database) const {
    return "postgresql:///" + database + "?host=" + dir_ + "&user=postgres";
}

std::string PgCluster::fresh_database() const {
    static std::atomic<int> made{0};
    // The process id separates test processes sharing one server, and the counter separates calls
    // within a process: the first call in process 4242 yields wom_test_4242_1. An empty string is
    // returned if creation fails.
    const std::string name = "wom_test_" + std::to_string(getpid()) + "_" + std::to_string(++made);
    return pg_execute(uri("postgres"), "CREATE DATABASE " + name) ? uri(name) : std::string();
}

bool PgCluster::stop_server() {
    bool ok = false;
    const std::string out = pg_cluster_script("pause " + state_, &ok);
    EXPECT_TRUE(ok) << out;
    return ok;
}

bool PgCluster::start_server() {
    bool ok = false;
    const std::string out = pg_cluster_script("resume " + state_, &ok);
    EXPECT_TRUE(ok) << out;
    return ok;
}

PgCluster* shared_pg_cluster() {
    static std::mutex mutex;
    static std::unique_ptr<PgCluster> shared;
    static std::string failure;
    std::lock_guard<std::mutex> lock(mutex);
    // A recorded failure stops later callers from trying the start again; each of them fails at
    // once with the same message.
    if (!shared && failure.empty()) {
        const std::string dir = trimmed(read_file(WOM_TEST_PG_STATE));
        if (!dir.empty() && answers(dir)) {
            shared.reset(new PgCluster(WOM_TEST_PG_STATE, dir, false));
        } else {
            shared = PgCluster::start(&failure);
        }
    }
    if (!shared) {
        ADD_FAILURE() << "no PostgreSQL cluster for the tests: " << failure;
    }
    return shared.get();
}

bool pg_execute(const std::string& uri, const std::string& sql) {
    TestConnection connection(uri);
    PGresult* result = connection.exec(sql);
    // PQclear accepts null, so the failed case needs no branch. The return below only compares the
    // pointer and does not read the freed result.
    PQclear(result);
    return result != nullptr;
}

int64_t pg_count(const std::string& uri, const std::string& sql) {
    TestConnection connection(uri);
    PGresult* result = connection.exec(sql);
    // Stays -1 when the query fails or yields no row, which sets it apart from a count of 0.
    int64_t value = -1;
    if (result && PQntuples(result) > 0) {
        value = std::strtoll(PQgetvalue(result, 0, 0), nullptr, 10);
    } else if (result) {
        ADD_FAILURE() << sql << ": no row";
    }
    PQclear(result);
    return value;
}
