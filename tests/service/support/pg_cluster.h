// PostgreSQL servers for the service's tests, started by scripts/pg-cluster: throw-away
// clusters that listen on a Unix socket in a private folder only, so parallel runs never meet.
//
// The run's shared cluster is the one the CTest fixture (service.PostgresStart) started once for
// the whole run; each test takes a database of its own on it. A test binary run by hand, without
// that fixture, starts one of its own on first use and stops it when it exits. A test that stops
// and starts its server starts a private cluster instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class PgCluster {
  public:
    // A private cluster; null with *error when it cannot be started.
    static std::unique_ptr<PgCluster> start(std::string* error);
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // The socket folder, which names the server in a URI's host.
    const std::string& socket_dir() const { return dir_; }
    // A URI for database on this server, as the service's --db takes it.
    std::string uri(const std::string& database) const;
    // A fresh, empty database of its own; its URI, or empty with a test failure.
    std::string fresh_database() const;
    // The server stopped (fast: sessions are ended) and started again on the same data; false
    // with a test failure when the command fails.
    bool stop_server();
    bool start_server();

  private:
    friend PgCluster* shared_pg_cluster();
    PgCluster(std::string state, std::string dir, bool owned)
        : state_(std::move(state)), dir_(std::move(dir)), owned_(owned) {}

    std::string state_;
    std::string dir_;
    bool owned_;
};

// The run's shared cluster (see above); fails the test and returns null when there is none.
PgCluster* shared_pg_cluster();

// Runs sql on the database at uri from a connection of the test's own; false with a test
// failure saying why when it fails. count gives the first column of the first row, -1 when the
// query fails.
bool pg_execute(const std::string& uri, const std::string& sql);
int64_t pg_count(const std::string& uri, const std::string& sql);
