#include "full_store.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "monotonic_clock.h"
#include "store.h"
#include "support/exec_argv.h"

namespace {

// Numbers that look random, and differ for every row: an odd multiplier is a bijection of the
// 32-bit numbers, so row k's text is its own.
constexpr const char* kUserIdentOf =
    "printf('%08x%08x', (?K * 2654435761) % 4294967296, (?K * 2246822519 + 374761393) % "
    "4294967296)";
constexpr const char* kSessionIdOf =
    "printf('%08x%08x%08x%08x', (?K * 2654435761) % 4294967296, (?K * 2246822519) % 4294967296, "
    "(?K * 3266489917) % 4294967296, (?K * 668265263) % 4294967296)";

std::string with_row(std::string sql, const char* row) {
    for (size_t at = sql.find("?K"); at != std::string::npos; at = sql.find("?K", at)) {
        sql.replace(at, 2, row);
    }
    return sql;
}

// Time texts of the rows: row i of n received (n - i) * ?3 seconds before ?1.
constexpr const char* kReceived = "strftime('%Y-%m-%dT%H:%M:%SZ', ?1 - (?2 - i) * ?3, 'unixepoch')";

// Payloads as large as an upload of a three-minute track's fingerprint stores.
constexpr int kPayloadBytes = 1536;

bool exec(sqlite3* db, const std::string& sql, int64_t now, int64_t rows, double spacing,
          std::string* error) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        // Statements without the parameters ignore them.
        (void)sqlite3_bind_int64(stmt, 1, now);
        (void)sqlite3_bind_int64(stmt, 2, rows);
        (void)sqlite3_bind_double(stmt, 3, spacing);
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_OK) {
        *error = "cannot fill the database: " + std::string(sqlite3_errmsg(db));
        return false;
    }
    return true;
}

}  // namespace

bool fill_full_store(const std::string& path, int64_t submissions, std::string* error) {
    {
        // The schema exactly as the service makes it.
        std::unique_ptr<Store> schema = Store::open({.db = path}, error);
        if (!schema) {
            return false;
        }
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        *error = "cannot open " + path + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        return false;
    }
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // The oldest row within 20 days, so the journal's 30 have none to remove.
    const double spacing = std::min(1.0, 20.0 * 24 * 3600 / static_cast<double>(submissions));
    const int64_t refused_every = std::max<int64_t>(1, submissions / kFullStoreRefused);
    const std::string users = std::to_string(kFullStoreUsers);
    const std::string numbers =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2) ";
    const std::string user_of_row = "(i % " + users + " + 1)";
    const std::string sql[] = {
        // A made file, not a service's: nothing to keep safe while it is written.
        "PRAGMA journal_mode = OFF",
        "PRAGMA synchronous = OFF",
        "PRAGMA cache_size = -262144",
        "BEGIN",
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + users +
            ") INSERT INTO users (id, ident, tag, client_ident, client_tag, app_version, "
            "created) SELECT i, " +
            with_row(kUserIdentOf, "i") +
            ", lower(hex(randomblob(8))), '1234', 'CLIENT-TAG', '2.5.1', " + kReceived + " FROM n",
        numbers + "INSERT INTO sessions (id, user_id, created, last_seen) SELECT " +
            with_row(kSessionIdOf, "i") + ", " + user_of_row + ", " + kReceived + ", " + kReceived +
            " FROM n",
        numbers +
            "INSERT INTO submissions (id, received, client_ident, user_ident, session_id, "
            "request_ident, data_type, subtype, submit_ident, encoding, payload) SELECT i, " +
            kReceived + ", '1234', " + with_row(kUserIdentOf, user_of_row.c_str()) + ", " +
            with_row(kSessionIdOf, "i") +
            ", '1', '3', 'CDDA', printf('woid_%d:12/23/26 18:00:00', i), '', randomblob(" +
            std::to_string(kPayloadBytes) + ") FROM n",
        // A key request and a document for every upload, a refused request now and then.
        numbers + "INSERT INTO exchanges (id, received, kind, detail, remote) SELECT 2 * i - 1, " +
            kReceived + ", CASE WHEN i % " + std::to_string(refused_every) +
            " = 0 THEN 'refused' ELSE 'key' END, CASE WHEN i % " + std::to_string(refused_every) +
            " = 0 THEN 'refused: not a protocol request -> 400' ELSE 'key request -> 200' END, "
            "'127.0.0.1' FROM n",
        numbers + "INSERT INTO exchanges (id, received, kind, detail, remote) SELECT 2 * i, " +
            kReceived + ", 'document', 'document HELLO 0, SUBMIT 0 -> 200', '127.0.0.1' FROM n",
        "COMMIT",
    };
    for (const std::string& statement : sql) {
        if (!exec(db, statement, now, submissions, spacing, error)) {
            sqlite3_close(db);
            return false;
        }
    }
    sqlite3_close(db);
    return true;
}

bool fill_full_postgres(const std::string& uri, int64_t submissions, std::string* error) {
    {
        std::unique_ptr<Store> schema = Store::open({.db = uri}, error);
        if (!schema) {
            return false;
        }
    }
    const std::string n = std::to_string(submissions);
    const std::string spacing =
        std::to_string(std::min(1.0, 20.0 * 24 * 3600 / static_cast<double>(submissions)));
    const std::string users = std::to_string(kFullStoreUsers);
    const std::string refused_every =
        std::to_string(std::max<int64_t>(1, submissions / kFullStoreRefused));
    const std::string received =
        "wom_time_text(now() - make_interval(secs => (" + n + " - i) * " + spacing + "))";
    const auto hex = [](const std::string& row, const char* times, const char* plus) {
        return "lpad(to_hex((" + row + "::bigint * " + times + " + " + plus +
               ") % 4294967296), 8, '0')";
    };
    const auto user_ident = [&](const std::string& row) {
        return hex(row, "2654435761", "0") + " || " + hex(row, "2246822519", "374761393");
    };
    const std::string session_id =
        hex("i", "2654435761", "0") + " || " + hex("i", "2246822519", "0") + " || " +
        hex("i", "3266489917", "0") + " || " + hex("i", "668265263", "0");
    const std::string user_of_row = "(i % " + users + " + 1)";
    const std::string sql =
        "INSERT INTO users (id, ident, tag, client_ident, client_tag, app_version, created) "
        "SELECT i, " +
        user_ident("i") +
        ", left(md5(i::text), 16), '1234', 'CLIENT-TAG', "
        "'2.5.1', " +
        received + " FROM generate_series(1, " + users +
        ") i;"
        "INSERT INTO sessions (id, user_id, created, last_seen) SELECT " +
        session_id + ", " + user_of_row + ", " + received + ", " + received +
        " FROM generate_series(1, " + n +
        ") i;"
        "INSERT INTO submissions (id, received, client_ident, user_ident, session_id, "
        "request_ident, data_type, subtype, submit_ident, encoding, payload) SELECT i, " +
        received + ", '1234', " + user_ident(user_of_row) + ", " + session_id +
        ", '1', '3', 'CDDA', 'woid_' || i || ':12/23/26 18:00:00', '', "
        "decode(repeat(md5(i::text), " +
        std::to_string(kPayloadBytes / 16) + "), 'hex') FROM generate_series(1, " + n +
        ") i;"
        "INSERT INTO exchanges (id, received, kind, detail, remote) SELECT 2 * i - 1, " +
        received + ", CASE WHEN i % " + refused_every +
        " = 0 THEN 'refused' ELSE 'key' END, "
        "CASE WHEN i % " +
        refused_every +
        " = 0 THEN 'refused: not a protocol request -> 400' "
        "ELSE 'key request -> 200' END, '127.0.0.1' FROM generate_series(1, " +
        n +
        ") i;"
        "INSERT INTO exchanges (id, received, kind, detail, remote) SELECT 2 * i, " +
        received +
        ", 'document', 'document HELLO 0, SUBMIT 0 -> 200', '127.0.0.1' "
        "FROM generate_series(1, " +
        n +
        ") i;"
        // The rows were numbered here: the service's own numbers go on after them.
        "SELECT setval(pg_get_serial_sequence(t, 'id'), m) FROM (VALUES "
        "('users', (SELECT max(id) FROM users)), "
        "('submissions', (SELECT max(id) FROM submissions)), "
        "('exchanges', (SELECT max(id) FROM exchanges))) AS v(t, m);";
    PGconn* connection = PQconnectdb(uri.c_str());
    PGresult* result = PQexec(connection, sql.c_str());
    bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
    PQclear(result);
    // As a server that has run for a while has it: its statistics gathered and its pages
    // marked visible.
    result = ok ? PQexec(connection, "VACUUM ANALYZE") : nullptr;
    ok = ok && PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) {
        *error = "cannot fill the database: " + std::string(PQerrorMessage(connection));
    }
    PQclear(result);
    PQfinish(connection);
    return ok;
}

PeakMemory run_for_peak_memory(const std::vector<std::string>& argv) {
    PeakMemory peak;
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::canonical(argv.at(0), failed);
    const int64_t start = now_ns();
    const pid_t pid = fork();
    if (failed || pid < 0) {
        return peak;
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
        exec_argv(argv);
    }
    // The kernel's maxrss of a child counts the copy of this process it was until it exec'd;
    // the program's own peak is its VmHWM, read until it ends (the high-water mark only rises,
    // so the last reading holds every earlier one).
    const std::string proc = "/proc/" + std::to_string(pid);
    int status = 0;
    for (;;) {
        std::error_code unread;
        if (std::filesystem::read_symlink(proc + "/exe", unread) == program) {
            std::ifstream in(proc + "/status");
            for (std::string line; std::getline(in, line);) {
                if (line.rfind("VmHWM:", 0) == 0) {
                    peak.rss_kb = std::max<uint64_t>(peak.rss_kb, std::stoull(line.substr(6)));
                }
            }
        }
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) {
            break;
        }
        usleep(2000);
    }
    peak.wall_s = static_cast<double>(now_ns() - start) / 1e9;
    peak.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return peak;
}
