#include "sqlite_calls.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "store_rows.h"

namespace {

const std::string kFindUser = select_sql(kUserColumns, "FROM users WHERE ident = ?");
const std::string kFindSession = select_sql(kSessionColumns, "FROM sessions WHERE id = ?");
const std::string kSubmissionsAfter =
    select_sql(kSubmissionColumns, "FROM submissions WHERE id > ? ORDER BY id LIMIT ?");
const std::string kExchangesAfter =
    select_sql(kExchangeColumns, "FROM exchanges WHERE id > ? ORDER BY id LIMIT ?");
const std::string kNewestKeyGenerations =
    select_sql(kKeyGenerationColumns,
               ", CAST(strftime('%s', 'now') AS INTEGER) - created_s FROM key_generations "
               "ORDER BY generation DESC LIMIT ?");

// Counted through the smallest index rather than the table, whose rows hold the payloads.
const std::string kCountSubmissions = "SELECT count(*) FROM submissions";
const std::string kCountUsers = "SELECT count(*) FROM users";
const std::string kCountSessions = "SELECT count(*) FROM sessions";
const std::string kSubmissionsPerHour =
    "SELECT substr(received, 1, 13) AS hour, count(*) FROM submissions WHERE received >= ? "
    "GROUP BY hour ORDER BY hour";
const std::string kCountAllUpTo =
    "SELECT count(*) FROM (SELECT received FROM submissions ORDER BY received LIMIT ?)";
// Both arms walk their index newest first, so the union is merged in order and stops once it
// has what the limit asks for.
const std::string kIdentMatches =
    "SELECT id FROM submissions WHERE submit_ident = ?1 UNION "
    "SELECT id FROM submissions WHERE user_ident = ?1";
const std::string kCountIdentUpTo =
    "SELECT count(*) FROM (" + kIdentMatches + " ORDER BY id DESC LIMIT ?2)";
const std::string kLatestIds = "SELECT id FROM submissions ORDER BY id DESC LIMIT ?1 OFFSET ?2";
const std::string kLatestIdentIds = kIdentMatches + " ORDER BY id DESC LIMIT ?2 OFFSET ?3";
const std::string kFindSubmission = select_sql(kSubmissionColumns, "FROM submissions WHERE id = ?");
const std::string kFirstSince =
    "SELECT id FROM submissions WHERE received >= ? ORDER BY received, id LIMIT 1";
// The same condition as the index of refused rows, so that index serves it.
const std::string kLatestRefused =
    select_sql(kExchangeColumns,
               "FROM exchanges WHERE kind NOT IN ('key', 'document') AND id < ? "
               "ORDER BY id DESC LIMIT ?");

const std::string kAddUser =
    "INSERT INTO users (ident, tag, client_ident, client_tag, app_version, created) "
    "VALUES (?, ?, ?, ?, ?, ?)";
const std::string kAddSession =
    "INSERT INTO sessions (id, user_id, created, last_seen) VALUES (?, ?, ?, ?)";
const std::string kTouchSession = "UPDATE sessions SET last_seen = ? WHERE id = ?";
// The writer holds the file's write lock for the whole transaction, so no other process can
// store the same upload between this look and the insert.
const std::string kFindSameSubmission =
    "SELECT id, received FROM submissions WHERE user_ident = ? AND submit_ident = ? AND "
    "payload = ? LIMIT 1";
const std::string kAddSubmission =
    "INSERT INTO submissions (received, client_ident, user_ident, session_id, request_ident, "
    "data_type, subtype, submit_ident, encoding, payload) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
const std::string kAddExchange =
    "INSERT INTO exchanges (received, kind, detail, remote) VALUES (?, ?, ?, ?)";
const std::string kSetExchangeDetail = "UPDATE exchanges SET detail = ? WHERE id = ?";
const std::string kExpireExchanges = "DELETE FROM exchanges WHERE received < ?";
// Everything at or below the id of the first refused row past the newest keep_refused, both
// read through the index of the refused rows alone: by the rowid the delete would walk every
// row of the journal below that id.
const std::string kCapExchanges =
    "DELETE FROM exchanges INDEXED BY exchanges_refused WHERE kind NOT IN ('key', 'document') "
    "AND id <= (SELECT id FROM exchanges INDEXED BY exchanges_refused "
    "WHERE kind NOT IN ('key', 'document') ORDER BY id DESC LIMIT 1 OFFSET ?)";
const std::string kAddKeyGeneration =
    "INSERT INTO key_generations (generation, created, created_s, public_key, sealed) "
    "VALUES (?, ?, CAST(strftime('%s', 'now') AS INTEGER), ?, ?) "
    "ON CONFLICT (generation) DO NOTHING";
const std::string kDropKeyGenerations = "DELETE FROM key_generations WHERE generation <= ?";
// The total read by a statement of its own: SQLite carries out a RETURNING through a table it
// makes and drops at each step, which cost more than the upsert and the look together.
const std::string kAddStoredBytes =
    "INSERT INTO stored_bytes (hour, who, bytes) VALUES (?, ?, ?) ON CONFLICT (hour, who) "
    "DO UPDATE SET bytes = bytes + excluded.bytes";
const std::string kStoredBytes = "SELECT bytes FROM stored_bytes WHERE hour = ? AND who = ?";
const std::string kDropStoredBytes = "DELETE FROM stored_bytes WHERE hour < ?";

// The hour a time text falls in ("2026-11-01T14"), the key of the stored-bytes counts.
std::string hour_of(const std::string& timestamp) {
    return timestamp.substr(0, 13);
}

}  // namespace

bool SqliteCalls::execute(const char* sql) {
    Statement statement(statements_, sql);
    return statement.ok() && statement.step() == SQLITE_DONE;
}

StoreStatus SqliteCalls::failure(const char* what) const {
    return StoreStatus::failure(std::string(what) + ": " + sqlite3_errmsg(db_));
}

bool SqliteCalls::transaction_went_down() const {
    return sqlite3_get_autocommit(db_) != 0;
}

StoreStatus SqliteCalls::query(const std::string& sql, const SqlParams& params,
                               const std::function<void(StoreRow&)>& take, const char* what) {
    if (lost()) {
        return lost_failure();
    }
    Statement statement(statements_, sql);
    if (!statement.ok()) {
        return fail(what);
    }
    int index = 0;
    for (const auto& param : params) {
        ++index;
        const bool bound =
            std::visit([&](const auto& value) { return statement.bind(index, value); }, param);
        if (!bound) {
            return fail(what);
        }
    }
    int rc;
    while ((rc = statement.step()) == SQLITE_ROW) {
        take(statement);
    }
    return rc == SQLITE_DONE ? StoreStatus{} : fail(what);
}

StoreStatus SqliteCalls::query_number(const std::string& sql, const SqlParams& params,
                                      int64_t* value, const char* what) {
    *value = 0;
    bool first = true;
    return query(
        sql, params,
        [&](StoreRow& row) {
            if (first) {
                *value = row.number(0);
                first = false;
            }
        },
        what);
}

template <typename Record>
StoreStatus SqliteCalls::find_one(const std::string& sql, const SqlParams& params,
                                  Record (*read)(StoreRow&), std::optional<Record>* found,
                                  const char* what) {
    found->reset();
    return query(
        sql, params,
        [&](StoreRow& row) {
            if (!*found) {
                *found = read(row);
            }
        },
        what);
}

template <typename Record>
StoreStatus SqliteCalls::read_page(const std::string& sql, const SqlParams& params,
                                   Record (*read)(StoreRow&), std::vector<Record>* page,
                                   const char* what) {
    return query(
        sql, params, [&](StoreRow& row) { page->push_back(read(row)); }, what);
}

StoreStatus SqliteCalls::find_user(const std::string& ident, std::optional<UserRecord>* user) {
    return find_one(kFindUser, {ident}, read_user, user, "find user");
}

StoreStatus SqliteCalls::find_session(const std::string& id,
                                      std::optional<SessionRecord>* session) {
    return find_one(kFindSession, {id}, read_session, session, "find session");
}

StoreStatus SqliteCalls::submissions_after(int64_t after_id, uint32_t limit,
                                           std::vector<SubmissionRecord>* page) {
    return read_page(kSubmissionsAfter, {after_id, int64_t{limit}}, read_submission, page,
                     "list submissions");
}

StoreStatus SqliteCalls::exchanges_after(int64_t after_id, uint32_t limit,
                                         std::vector<ExchangeRecord>* page) {
    return read_page(kExchangesAfter, {after_id, int64_t{limit}}, read_exchange, page,
                     "list exchanges");
}

StoreStatus SqliteCalls::newest_key_generations(uint32_t limit,
                                                std::vector<KeyGenerationRecord>* newest_first) {
    return read_page(kNewestKeyGenerations, {int64_t{limit}}, read_key_generation, newest_first,
                     "list key generations");
}

StoreStatus SqliteCalls::count_totals(StoreTotals* totals) {
    int64_t submissions = 0;
    int64_t users = 0;
    int64_t sessions = 0;
    StoreStatus status = query_number(kCountSubmissions, {}, &submissions, "count submissions");
    if (status.ok) {
        status = query_number(kCountUsers, {}, &users, "count users");
    }
    if (status.ok) {
        status = query_number(kCountSessions, {}, &sessions, "count sessions");
    }
    totals->submissions = static_cast<uint64_t>(submissions);
    totals->users = static_cast<uint64_t>(users);
    totals->sessions = static_cast<uint64_t>(sessions);
    return status;
}

StoreStatus SqliteCalls::submissions_per_hour(const std::string& since,
                                              std::vector<HourCount>* hours) {
    return query(
        kSubmissionsPerHour, {since},
        [hours](StoreRow& row) {
            hours->push_back(HourCount{row.text(0), static_cast<uint64_t>(row.number(1))});
        },
        "count submissions per hour");
}

StoreStatus SqliteCalls::count_submissions(const std::string& ident, uint64_t cap,
                                           uint64_t* count) {
    const int64_t bound = static_cast<int64_t>(std::min<uint64_t>(cap, INT64_MAX));
    int64_t counted = 0;
    StoreStatus status =
        ident.empty()
            ? query_number(kCountAllUpTo, {bound}, &counted, "count submissions")
            : query_number(kCountIdentUpTo, {ident, bound}, &counted, "count matching submissions");
    *count = static_cast<uint64_t>(counted);
    return status;
}

StoreStatus SqliteCalls::latest_submissions(const std::string& ident, uint64_t skip, uint32_t limit,
                                            std::vector<SubmissionRecord>* page) {
    const int64_t offset = static_cast<int64_t>(std::min<uint64_t>(skip, INT64_MAX));
    std::vector<int64_t> ids;
    const auto take_id = [&ids](StoreRow& row) { ids.push_back(row.number(0)); };
    StoreStatus status = ident.empty() ? query(kLatestIds, {int64_t{limit}, offset}, take_id,
                                               "list the latest submissions")
                                       : query(kLatestIdentIds, {ident, int64_t{limit}, offset},
                                               take_id, "list the latest matching submissions");
    // The rows themselves only for the page, one by one, so the walk above reads no payload.
    for (size_t i = 0; status.ok && i < ids.size(); ++i) {
        std::optional<SubmissionRecord> found;
        status = find_submission(ids[i], &found);
        if (status.ok && found) {
            page->push_back(std::move(*found));
        }
    }
    return status;
}

StoreStatus SqliteCalls::find_submission(int64_t id, std::optional<SubmissionRecord>* submission) {
    return find_one(kFindSubmission, {id}, read_submission, submission, "find submission");
}

StoreStatus SqliteCalls::first_submission_since(const std::string& since, int64_t* id) {
    return query_number(kFirstSince, {since}, id, "find the first submission since");
}

StoreStatus SqliteCalls::latest_refused(int64_t before_id, uint32_t limit,
                                        std::vector<ExchangeRecord>* page) {
    return read_page(kLatestRefused, {before_id > 0 ? before_id : INT64_MAX, int64_t{limit}},
                     read_exchange, page, "list refused requests");
}

StoreStatus SqliteCalls::add_user(UserRecord* user) {
    if (lost()) {
        return lost_failure();
    }
    user->created = store_timestamp();
    Statement insert(statements_, kAddUser);
    if (!insert.ok() || !insert.bind(1, user->ident) || !insert.bind(2, user->tag) ||
        !insert.bind(3, user->client_ident) || !insert.bind(4, user->client_tag) ||
        !insert.bind(5, user->app_version) || !insert.bind(6, user->created) ||
        insert.step() != SQLITE_DONE) {
        return fail("add user");
    }
    user->id = sqlite3_last_insert_rowid(db_);
    return {};
}

StoreStatus SqliteCalls::add_session(SessionRecord* session) {
    if (lost()) {
        return lost_failure();
    }
    session->created = session->last_seen = store_timestamp();
    Statement insert(statements_, kAddSession);
    if (!insert.ok() || !insert.bind(1, session->id) || !insert.bind(2, session->user_id) ||
        !insert.bind(3, session->created) || !insert.bind(4, session->last_seen) ||
        insert.step() != SQLITE_DONE) {
        return fail("add session");
    }
    return {};
}

StoreStatus SqliteCalls::touch_session(const std::string& id) {
    if (lost()) {
        return lost_failure();
    }
    Statement update(statements_, kTouchSession);
    if (!update.ok() || !update.bind(1, store_timestamp()) || !update.bind(2, id) ||
        update.step() != SQLITE_DONE) {
        return fail("touch session");
    }
    return {};
}

StoreStatus SqliteCalls::add_submission(SubmissionRecord* submission, std::string_view payload) {
    if (lost()) {
        return lost_failure();
    }
    {
        Statement same(statements_, kFindSameSubmission);
        if (!same.ok() || !same.bind(1, submission->user_ident) ||
            !same.bind(2, submission->submit_ident) || !same.bind_blob_in_place(3, payload)) {
            return fail("add submission");
        }
        const int rc = same.step();
        if (rc == SQLITE_ROW) {
            submission->id = same.number(0);
            submission->received = same.text(1);
            return {};
        }
        if (rc != SQLITE_DONE) {
            return fail("add submission");
        }
    }
    submission->received = store_timestamp();
    Statement insert(statements_, kAddSubmission);
    const SubmissionRecord& s = *submission;
    if (!insert.ok() || !insert.bind(1, s.received) || !insert.bind(2, s.client_ident) ||
        !insert.bind(3, s.user_ident) || !insert.bind(4, s.session_id) ||
        !insert.bind(5, s.request_ident) || !insert.bind(6, s.data_type) ||
        !insert.bind(7, s.subtype) || !insert.bind(8, s.submit_ident) ||
        !insert.bind(9, s.encoding) || !insert.bind_blob_in_place(10, payload) ||
        insert.step() != SQLITE_DONE) {
        return fail("add submission");
    }
    submission->id = sqlite3_last_insert_rowid(db_);
    return {};
}

StoreStatus SqliteCalls::add_exchange(const std::string& kind, const std::string& detail,
                                      const std::string& remote, int64_t* id) {
    if (lost()) {
        return lost_failure();
    }
    Statement insert(statements_, kAddExchange);
    if (!insert.ok() || !insert.bind(1, store_timestamp()) || !insert.bind(2, kind) ||
        !insert.bind(3, detail) || !insert.bind(4, remote) || insert.step() != SQLITE_DONE) {
        return fail("add exchange");
    }
    if (id) {
        *id = sqlite3_last_insert_rowid(db_);
    }
    return {};
}

StoreStatus SqliteCalls::set_exchange_detail(int64_t id, const std::string& detail) {
    if (lost()) {
        return lost_failure();
    }
    Statement update(statements_, kSetExchangeDetail);
    if (!update.ok() || !update.bind(1, detail) || !update.bind(2, id) ||
        update.step() != SQLITE_DONE) {
        return fail("set exchange detail");
    }
    return {};
}

StoreStatus SqliteCalls::trim_exchanges(uint32_t keep_refused, uint32_t days) {
    constexpr int64_t kSecondsPerDay = 24 * 60 * 60;
    if (lost()) {
        return lost_failure();
    }
    if (days != 0) {
        Statement expire(statements_, kExpireExchanges);
        std::string cutoff = store_timestamp_at(static_cast<int64_t>(std::time(nullptr)) -
                                                static_cast<int64_t>(days) * kSecondsPerDay);
        if (!expire.ok() || !expire.bind(1, cutoff) || expire.step() != SQLITE_DONE) {
            return fail("expire exchanges");
        }
    }
    if (keep_refused != kKeepEveryRefused) {
        Statement cap(statements_, kCapExchanges);
        if (!cap.ok() || !cap.bind(1, static_cast<int64_t>(keep_refused)) ||
            cap.step() != SQLITE_DONE) {
            return fail("cap exchanges");
        }
    }
    Statement past_hours(statements_, kDropStoredBytes);
    if (!past_hours.ok() || !past_hours.bind(1, hour_of(store_timestamp())) ||
        past_hours.step() != SQLITE_DONE) {
        return fail("expire stored bytes");
    }
    return {};
}

StoreStatus SqliteCalls::add_key_generation(const KeyGenerationRecord& record, bool* added) {
    *added = false;
    if (lost()) {
        return lost_failure();
    }
    {
        Statement insert(statements_, kAddKeyGeneration);
        if (!insert.ok() || !insert.bind(1, record.generation) ||
            !insert.bind(2, store_timestamp()) || !insert.bind(3, record.public_key) ||
            !insert.bind_blob_in_place(4, record.sealed) || insert.step() != SQLITE_DONE) {
            return fail("add key generation");
        }
    }
    *added = sqlite3_changes(db_) == 1;
    Statement drop(statements_, kDropKeyGenerations);
    if (!drop.ok() || !drop.bind(1, record.generation - kKeptKeyGenerations) ||
        drop.step() != SQLITE_DONE) {
        return fail("drop key generations");
    }
    return {};
}

StoreStatus SqliteCalls::add_stored_bytes(const std::string& who, uint64_t bytes,
                                          uint64_t* this_hour) {
    if (lost()) {
        return lost_failure();
    }
    const std::string hour = hour_of(store_timestamp());
    {
        Statement upsert(statements_, kAddStoredBytes);
        if (!upsert.ok() || bytes > static_cast<uint64_t>(INT64_MAX) || !upsert.bind(1, hour) ||
            !upsert.bind(2, who) || !upsert.bind(3, static_cast<int64_t>(bytes)) ||
            upsert.step() != SQLITE_DONE) {
            return fail("count stored bytes");
        }
    }
    Statement total(statements_, kStoredBytes);
    if (!total.ok() || !total.bind(1, hour) || !total.bind(2, who) || total.step() != SQLITE_ROW) {
        return fail("count stored bytes");
    }
    *this_hour = static_cast<uint64_t>(total.number(0));
    return {};
}
