/*
 * Puts an SQLite file and a PostgreSQL server behind one interface, so the same suites can run
 * over both. The db text that fresh_db gives is a file path for the first and a connection URI for
 * the second, and the other operations take it back to reach the database on connections of the
 * test's own, apart from the store's. A write hold is an open transaction that ends with its
 * object. Failures are reported to gtest where they occur and returned as false, -1, null or an
 * empty string, so a caller need not report them again.
 */
#include "service/support/store_backends.h"

#include <sqlite3.h>

#include <libpq-fe.h>

#include <atomic>

#include "key_seal.h"
#include "service/support/pg_cluster.h"

namespace {

// A connection of the test's own to a SQLite file; fails the running test when it cannot open.
class SqliteConnection {
  public:
    explicit SqliteConnection(const std::string& path) {
        // SQLite hands back a handle even when opening fails; it carries the error text and must
        // still be closed. Setting db_ to null afterwards makes execute and count report "no
        // connection" and turns the destructor's close into a no-op.
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db_);
            sqlite3_close(db_);
            db_ = nullptr;
            return;
        }
        // The store's writer may hold the lock for a moment.
        sqlite3_busy_timeout(db_, 10000);
    }
    ~SqliteConnection() { sqlite3_close(db_); }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    bool execute(const std::string& sql) {
        char* message = nullptr;
        // Without a connection sqlite3_exec is not reached and message stays null, hence the
        // fallback text; sqlite3_free accepts null too.
        if (!db_ || sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (message ? message : "no connection");
            sqlite3_free(message);
            return false;
        }
        return true;
    }
    int64_t count(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        int64_t value = -1;
        // A query that gives no row counts as failed, just like one that does not compile: both
        // end in -1.
        if (db_ && sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            value = sqlite3_column_int64(stmt, 0);
        } else {
            ADD_FAILURE() << sql << ": " << (db_ ? sqlite3_errmsg(db_) : "no connection");
        }
        // Comes after the error text is read. stmt is null when the prepare failed, which
        // sqlite3_finalize accepts.
        sqlite3_finalize(stmt);
        return value;
    }

  private:
    sqlite3* db_ = nullptr;
};

class SqliteHold final : public WriteHold {
  public:
    explicit SqliteHold(const std::string& path) : connection_(path) {}
    // IMMEDIATE takes the write lock at once instead of at the first write, so the hold is in
    // force when this returns true. It waits up to the connection's 10 s for another writer to
    // finish.
    bool take() { return connection_.execute("BEGIN IMMEDIATE"); }
    ~SqliteHold() override {
        // Nothing was written under the hold.
        (void)connection_.execute("ROLLBACK");
    }

  private:
    // Members are destroyed after the destructor's body, so the connection is still open for the
    // ROLLBACK.
    SqliteConnection connection_;
};

// A text as an SQL string literal.
std::string quoted(const std::string& text) {
    // A quote inside the text is doubled, so it's becomes 'it''s' and cannot end the literal
    // early.
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? "''" : std::string(1, c);
    }
    return out + "'";
}

class SqliteBackend final : public StoreBackend {
  public:
    const char* name() const override { return "sqlite"; }
    // Only names the file, without creating it. The name is fixed, so databases differ by dir and
    // not by call.
    std::string fresh_db(const TempDir& dir) const override { return dir.file("service.db"); }
    bool commits_together() const override { return true; }
    bool execute(const std::string& db, const std::string& sql) const override {
        // The connection is a temporary that closes at the end of the statement, so no lock
        // outlives the call.
        return SqliteConnection(db).execute(sql);
    }
    int64_t count(const std::string& db, const std::string& sql) const override {
        return SqliteConnection(db).count(sql);
    }
    bool doom_payload(const std::string& db, const std::string& payload,
                      const std::string& message) const override {
        // RAISE(ROLLBACK) ends the whole transaction, not only the statement.
        static std::atomic<int> triggers{0};
        // The counter gives each trigger its own name (doom_1, doom_2), so several payloads can be
        // doomed in one database. The cast is there because SQLite never finds a blob equal to a
        // text.
        return execute(db, "CREATE TRIGGER doom_" + std::to_string(++triggers) +
                               " BEFORE INSERT ON submissions WHEN CAST(NEW.payload AS TEXT) = " +
                               quoted(payload) + " BEGIN SELECT RAISE(ROLLBACK, " +
                               quoted(message) + "); END");
    }
    std::unique_ptr<WriteHold> hold_writes(const std::string& db) const override {
        auto hold = std::make_unique<SqliteHold>(db);
        // A hold that could not take the lock is destroyed here, which closes its connection.
        return hold->take() ? std::move(hold) : nullptr;
    }
};

// A PostgreSQL transaction of the test's own that holds its table locks until it goes.
class PgHold final : public WriteHold {
  public:
    // libpq normally returns a connection object even when connecting fails. take then fails on it
    // and reports the reason, and PQfinish is due in either case.
    explicit PgHold(const std::string& uri) : conn_(PQconnectdb(uri.c_str())) {}
    ~PgHold() override { PQfinish(conn_); }  // the server rolls the transaction back
    bool take() {
        // EXCLUSIVE lets every read through and stops every write.
        PGresult* result =
            PQexec(conn_,
                   "BEGIN; LOCK TABLE users, sessions, submissions, exchanges, stored_bytes IN "
                   "EXCLUSIVE MODE");
        // PQexec gives the result of the last command in the string, so this status speaks for the
        // LOCK. The explicit BEGIN keeps the transaction, and with it the locks, open after the
        // call.
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        if (!ok) {
            ADD_FAILURE() << "cannot lock the tables: " << PQerrorMessage(conn_);
        }
        PQclear(result);
        return ok;
    }

  private:
    PGconn* conn_;
};

class PostgresBackend final : public StoreBackend {
  public:
    const char* name() const override { return "postgres"; }
    // The folder is not used, since the database lives on the shared cluster. An empty result
    // follows a failure that the cluster code has already reported.
    std::string fresh_db(const TempDir&) const override {
        PgCluster* cluster = shared_pg_cluster();
        return cluster ? cluster->fresh_database() : std::string();
    }
    bool commits_together() const override { return false; }
    bool execute(const std::string& db, const std::string& sql) const override {
        return pg_execute(db, sql);
    }
    int64_t count(const std::string& db, const std::string& sql) const override {
        return pg_count(db, sql);
    }
    bool doom_payload(const std::string& db, const std::string& payload,
                      const std::string& message) const override {
        // A constraint trigger deferred to the commit fails the COMMIT itself, which ends the
        // whole transaction; an error inside a statement would only fail its command.
        static std::atomic<int> triggers{0};
        const std::string name = "doom_" + std::to_string(++triggers);
        // The function must exist before the trigger that names it, and && skips the trigger when
        // creating the function fails. convert_to turns the text into bytes to compare with the
        // payload, and the '%' format passes the message as an argument, so a percent sign in it
        // is taken literally.
        return execute(db, "CREATE FUNCTION " + name +
                               "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.payload = "
                               "convert_to(" +
                               quoted(payload) + ", 'UTF8') THEN RAISE EXCEPTION '%', " +
                               quoted(message) + "; END IF; RETURN NULL; END $$") &&
               execute(db, "CREATE CONSTRAINT TRIGGER " + name +
                               " AFTER INSERT ON submissions DEFERRABLE INITIALLY DEFERRED FOR "
                               "EACH ROW EXECUTE FUNCTION " +
                               name + "()");
    }
    std::unique_ptr<WriteHold> hold_writes(const std::string& db) const override {
        auto hold = std::make_unique<PgHold>(db);
        return hold->take() ? std::move(hold) : nullptr;
    }
};

}  // namespace

std::string make_key_file(const TempDir& dir) {
    static std::atomic<int> made{0};
    // Numbered across the process, so several keys can sit in one folder: seal-1.key, then
    // seal-2.key.
    const std::string path = dir.file("seal-" + std::to_string(++made) + ".key");
    std::string error;
    if (!SealKey::make_file(path, &error)) {
        ADD_FAILURE() << error;
        return {};
    }
    return path;
}

const StoreBackend& sqlite_backend() {
    // Built on first use, so it can already be called while gtest's suite instantiations run,
    // before main.
    static const SqliteBackend sqlite;
    return sqlite;
}

const std::vector<const StoreBackend*>& store_backends() {
    static const PostgresBackend postgres;
    // Holds the same object that sqlite_backend() returns, so the two can be compared by address.
    // postgres is declared first because the list keeps its address.
    static const std::vector<const StoreBackend*> backends = {&sqlite_backend(), &postgres};
    return backends;
}

std::string store_backend_name(const ::testing::TestParamInfo<const StoreBackend*>& info) {
    return info.param->name();
}

void PrintTo(const StoreBackend* backend, std::ostream* out) {
    *out << backend->name();
}
