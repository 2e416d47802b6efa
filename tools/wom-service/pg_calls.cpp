/*
 * Turns store calls into prepared statements on one PostgreSQL connection, and the rows that come
 * back into records, counts or ids. The SQL stands in one table, kStatements, which
 * pg_store_statements() hands out for preparing and which Statement indexes. A call binds its
 * values in the order of $1, $2 and so on and goes through run(), directly or by way of
 * read_rows() or run_number(). run() refuses work once the transaction is lost and passes a
 * database error to fail_with(), which keeps the text in last_error_ for failure(). Calls of
 * several statements stop at the first one that fails.
 */
#include "pg_calls.h"

#include <algorithm>

#include "store_rows.h"

namespace {

// The table below keeps pointers into these strings through c_str(). They must therefore be
// defined above kStatements, since objects of one source file are initialized in the order they
// are written, and must not be changed afterwards.
const std::string kFindUser = select_sql(kUserColumns, "FROM users WHERE ident = $1");
const std::string kFindSession = select_sql(kSessionColumns, "FROM sessions WHERE id = $1");
const std::string kSubmissionsAfter =
    select_sql(kSubmissionColumns, "FROM submissions WHERE id > $1 ORDER BY id LIMIT $2");
const std::string kExchangesAfter =
    select_sql(kExchangeColumns, "FROM exchanges WHERE id > $1 ORDER BY id LIMIT $2");
// Adds one column after the listed ones: the age of the generation in whole seconds, measured by
// the database's clock, so that clock differences between service hosts do not enter into it.
const std::string kNewestKeyGenerations =
    select_sql(kKeyGenerationColumns,
               ", extract(epoch FROM now())::bigint - created_s FROM key_generations "
               "ORDER BY generation DESC LIMIT $1");

const std::string kFindSubmission =
    select_sql(kSubmissionColumns, "FROM submissions WHERE id = $1");
// Pages backwards through the exchanges that are neither 'key' nor 'document', the same kinds that
// cap_exchanges counts and deletes. The two conditions have to change together.
const std::string kLatestRefused =
    select_sql(kExchangeColumns,
               "FROM exchanges WHERE kind NOT IN ('key', 'document') AND id < $1 "
               "ORDER BY id DESC LIMIT $2");
// Both arms walk their index newest first, so the union stops once it has what is asked for.
const std::string kIdentMatches =
    "SELECT id FROM submissions WHERE submit_ident = $1 UNION "
    "SELECT id FROM submissions WHERE user_ident = $1";
// The inner LIMIT ends the count at $2 matches. UNION drops duplicates, so a submission whose
// submit_ident and user_ident both equal $1 counts once. The ORDER BY and LIMIT added here apply
// to the whole union, not to its second arm.
const std::string kCountIdentUpTo =
    "SELECT count(*) FROM (" + kIdentMatches + " ORDER BY id DESC LIMIT $2) AS matching";
const std::string kLatestIdentIds = kIdentMatches + " ORDER BY id DESC LIMIT $2 OFFSET $3";

// Positions in kStatements: an enumerator's value is the index of its entry, so a statement added,
// moved or removed here needs the same change at the same place there. Nothing checks the match; a
// shift by one would run the wrong SQL.
enum Statement : size_t {
    kFindUserStatement,
    kFindSessionStatement,
    kSubmissionsAfterStatement,
    kExchangesAfterStatement,
    kNewestKeyGenerationsStatement,
    kAddUserStatement,
    kAddSessionStatement,
    kTouchSessionStatement,
    kAddSubmissionStatement,
    kFindSameSubmissionStatement,
    kAddExchangeStatement,
    kSetExchangeDetailStatement,
    kExpireExchangesStatement,
    kCapExchangesStatement,
    kDropStoredBytesStatement,
    kAddKeyGenerationStatement,
    kNotifyKeyGenerationStatement,
    kDropKeyGenerationsStatement,
    kAddStoredBytesStatement,
    kCountSubmissionsStatement,
    kCountUsersStatement,
    kCountSessionsStatement,
    kSubmissionsPerHourStatement,
    kCountAllUpToStatement,
    kCountIdentUpToStatement,
    kLatestIdsStatement,
    kLatestIdentIdsStatement,
    kFindSubmissionStatement,
    kFirstSinceStatement,
    kLatestRefusedStatement,
};

// Each entry holds the name, the SQL and one letter per parameter: t for text, n for a 64-bit
// integer, b for bytes. The letters follow the numbers of the parameters, not their places in the
// SQL: add_stored_bytes mentions $3 before $2, yet "tnn" means $1 text, $2 and $3 integers, and
// the call binds who, bytes, shard.
const std::vector<PgStatement> kStatements = {
    {"find_user", kFindUser.c_str(), "t"},
    {"find_session", kFindSession.c_str(), "t"},
    {"submissions_after", kSubmissionsAfter.c_str(), "nn"},
    {"exchanges_after", kExchangesAfter.c_str(), "nn"},
    {"newest_key_generations", kNewestKeyGenerations.c_str(), "n"},
    // A taken ident leaves the transaction usable: no row comes back, and the call says so.
    {"add_user",
     "INSERT INTO users (ident, tag, client_ident, client_tag, app_version) "
     "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (ident) DO NOTHING RETURNING id, created",
     "ttttt"},
    {"add_session",
     "INSERT INTO sessions (id, user_id) VALUES ($1, $2) RETURNING created, last_seen", "tn"},
    {"touch_session", "UPDATE sessions SET last_seen = wom_time_text(now()) WHERE id = $1", "t"},
    {"add_submission",
     "INSERT INTO submissions (client_ident, user_ident, session_id, request_ident, data_type, "
     "subtype, submit_ident, encoding, payload) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) "
     "ON CONFLICT (user_ident, submit_ident, sha256(payload)) DO NOTHING RETURNING id, received",
     "ttttttttb"},
    {"find_same_submission",
     "SELECT id, received FROM submissions WHERE user_ident = $1 AND submit_ident = $2 AND "
     "sha256(payload) = sha256($3) AND payload = $3 LIMIT 1",
     "ttb"},
    {"add_exchange",
     "INSERT INTO exchanges (kind, detail, remote) VALUES ($1, $2, $3) RETURNING id", "ttt"},
    {"set_exchange_detail", "UPDATE exchanges SET detail = $1 WHERE id = $2", "tn"},
    {"expire_exchanges",
     "DELETE FROM exchanges WHERE received < wom_time_text(now() - make_interval(days => $1::int))",
     "n"},
    // Everything at or below the id of the first refused row past the newest keep_refused.
    {"cap_exchanges",
     "DELETE FROM exchanges WHERE kind NOT IN ('key', 'document') AND id <= "
     "(SELECT id FROM exchanges WHERE kind NOT IN ('key', 'document') "
     "ORDER BY id DESC LIMIT 1 OFFSET $1)",
     "n"},
    {"drop_stored_bytes", "DELETE FROM stored_bytes WHERE hour < left(wom_time_text(now()), 13)",
     ""},
    {"add_key_generation",
     "INSERT INTO key_generations (generation, public_key, sealed) VALUES ($1, $2, $3) "
     "ON CONFLICT (generation) DO NOTHING RETURNING generation",
     "ntb"},
    // Delivered when the transaction commits, and only then.
    {"notify_key_generation", "SELECT pg_notify('wom_key_generations', $1::bigint::text)", "n"},
    {"drop_key_generations", "DELETE FROM key_generations WHERE generation <= $1", "n"},
    // The other shards' committed counts and this one's, in one statement: the insert is not
    // seen by the sum, which reads the statement's snapshot.
    {"add_stored_bytes",
     "WITH added AS (INSERT INTO stored_bytes (hour, who, shard, bytes) "
     "VALUES (left(wom_time_text(now()), 13), $1, $3, $2) "
     "ON CONFLICT (hour, who, shard) DO UPDATE SET bytes = stored_bytes.bytes + excluded.bytes "
     "RETURNING bytes) "
     "SELECT (SELECT bytes FROM added) + coalesce((SELECT sum(bytes) FROM stored_bytes WHERE "
     "hour = left(wom_time_text(now()), 13) AND who = $1 AND shard <> $3), 0)",
     "tnn"},
    {"count_submissions", "SELECT count(*) FROM submissions", ""},
    {"count_users", "SELECT count(*) FROM users", ""},
    {"count_sessions", "SELECT count(*) FROM sessions", ""},
    {"submissions_per_hour",
     "SELECT left(received, 13) AS hour, count(*) FROM submissions WHERE received >= $1 "
     "GROUP BY hour ORDER BY hour",
     "t"},
    {"count_all_up_to",
     "SELECT count(*) FROM (SELECT id FROM submissions ORDER BY id LIMIT $1) AS up_to", "n"},
    {"count_ident_up_to", kCountIdentUpTo.c_str(), "tn"},
    {"latest_ids", "SELECT id FROM submissions ORDER BY id DESC LIMIT $1 OFFSET $2", "nn"},
    {"latest_ident_ids", kLatestIdentIds.c_str(), "tnn"},
    {"find_submission", kFindSubmission.c_str(), "n"},
    {"first_since", "SELECT id FROM submissions WHERE received >= $1 ORDER BY received, id LIMIT 1",
     "t"},
    {"latest_refused", kLatestRefused.c_str(), "nn"},
};

const PgStatement& statement(Statement which) {
    return kStatements[which];
}

}  // namespace

const std::vector<PgStatement>& pg_store_statements() {
    return kStatements;
}

// Runs SQL text as it is given, outside the prepared table. Unlike run(), it neither checks lost()
// nor calls fail(): it notes the reason and returns false, and the caller can get the full status
// from failure().
bool PgCalls::execute(const char* sql) {
    PgResult result = connection_.execute(sql);
    if (result.ok()) {
        return true;
    }
    // A result without a message of its own, such as the empty one of a closed connection, leaves
    // the explanation to the connection.
    last_error_ = result.message().empty() ? connection_.message() : result.message();
    return false;
}

StoreStatus PgCalls::failure(const char* what) const {
    return StoreStatus::failure(std::string(what) + ": " + last_error_);
}

// Inside a command the answer stays false while the connection stands, because the savepoint can
// still undo the failure. A broken connection makes it true in either case, as its savepoints are
// gone with it.
bool PgCalls::transaction_went_down() const {
    return !in_command() || connection_.broken();
}

// Also serves refusals that PostgreSQL knows nothing of, such as an oversized payload. The reason
// is stored before fail() is called, because failure() builds its text from last_error_.
StoreStatus PgCalls::fail_with(const char* what, const std::string& why) {
    last_error_ = why;
    return fail(what);
}

// When the transaction is already lost, nothing is sent and *result keeps what it held. Otherwise
// *result is replaced and its former rows are freed, which lets a call use one PgResult for
// several statements in turn, provided it has finished reading the earlier rows.
StoreStatus PgCalls::run(const PgStatement& statement, const PgParams& params, const char* what,
                         PgResult* result) {
    if (lost()) {
        return lost_failure();
    }
    *result = connection_.run(statement, params);
    if (!result->ok()) {
        return fail_with(what,
                         result->message().empty() ? connection_.message() : result->message());
    }
    return {};
}

// Appends to *rows without clearing it, so a caller that reuses a vector keeps the earlier records
// in front. A failed statement adds nothing. at() selects the row that read then takes its columns
// from, through the StoreRow interface.
template <typename Record>
StoreStatus PgCalls::read_rows(const PgStatement& statement, const PgParams& params,
                               Record (*read)(StoreRow&), std::vector<Record>* rows,
                               const char* what) {
    PgResult result;
    StoreStatus status = run(statement, params, what, &result);
    for (int row = 0; status.ok && row < result.rows(); ++row) {
        result.at(row);
        rows->push_back(read(result));
    }
    return status;
}

// The optional is emptied first, so it is also empty after a failure. An ok status with an empty
// optional means that no such user exists; callers have to look at both.
StoreStatus PgCalls::find_user(const std::string& ident, std::optional<UserRecord>* user) {
    std::vector<UserRecord> found;
    user->reset();
    StoreStatus status = read_rows(statement(kFindUserStatement), PgParams().text(ident), read_user,
                                   &found, "find user");
    if (status.ok && !found.empty()) {
        *user = std::move(found.front());
    }
    return status;
}

StoreStatus PgCalls::find_session(const std::string& id, std::optional<SessionRecord>* session) {
    std::vector<SessionRecord> found;
    session->reset();
    StoreStatus status = read_rows(statement(kFindSessionStatement), PgParams().text(id),
                                   read_session, &found, "find session");
    if (status.ok && !found.empty()) {
        *session = std::move(found.front());
    }
    return status;
}

// Pages by id instead of by offset: the caller passes the last id it has seen, 0 to begin with if
// ids are positive. With ids 41, 45 and 46 stored, after_id 40 and limit 2 give 41 and 45, and
// passing 45 next gives 46. Gaps do no harm, and rows deleted in between do not shift the pages.
StoreStatus PgCalls::submissions_after(int64_t after_id, uint32_t limit,
                                       std::vector<SubmissionRecord>* page) {
    return read_rows(statement(kSubmissionsAfterStatement),
                     PgParams().number(after_id).number(limit), read_submission, page,
                     "list submissions");
}

StoreStatus PgCalls::exchanges_after(int64_t after_id, uint32_t limit,
                                     std::vector<ExchangeRecord>* page) {
    return read_rows(statement(kExchangesAfterStatement), PgParams().number(after_id).number(limit),
                     read_exchange, page, "list exchanges");
}

StoreStatus PgCalls::newest_key_generations(uint32_t limit,
                                            std::vector<KeyGenerationRecord>* newest_first) {
    return read_rows(statement(kNewestKeyGenerationsStatement), PgParams().number(limit),
                     read_key_generation, newest_first, "list key generations");
}

// Writes *value in every case, with 0 for a failure as well as for no row or a NULL, so a caller
// must check the status before it takes 0 for an answer.
StoreStatus PgCalls::run_number(const PgStatement& statement, const PgParams& params,
                                int64_t* value, const char* what) {
    PgResult result;
    StoreStatus status = run(statement, params, what, &result);
    *value = status.ok && result.rows() > 0 ? result.number(0) : 0;
    return status;
}

// Fills all three totals even when a count fails: that one and those after it are then 0, and the
// returned status belongs to the failed count.
StoreStatus PgCalls::count_totals(StoreTotals* totals) {
    int64_t submissions = 0;
    int64_t users = 0;
    int64_t sessions = 0;
    StoreStatus status = run_number(statement(kCountSubmissionsStatement), PgParams(), &submissions,
                                    "count submissions");
    if (status.ok) {
        status = run_number(statement(kCountUsersStatement), PgParams(), &users, "count users");
    }
    if (status.ok) {
        status =
            run_number(statement(kCountSessionsStatement), PgParams(), &sessions, "count sessions");
    }
    totals->submissions = static_cast<uint64_t>(submissions);
    totals->users = static_cast<uint64_t>(users);
    totals->sessions = static_cast<uint64_t>(sessions);
    return status;
}

// An hour is the first 13 characters of received, and the hours come in ascending order. An hour
// without submissions has no row, so a caller that needs an unbroken series must fill in the
// zeros.
StoreStatus PgCalls::submissions_per_hour(const std::string& since, std::vector<HourCount>* hours) {
    PgResult result;
    StoreStatus status = run(statement(kSubmissionsPerHourStatement), PgParams().text(since),
                             "count submissions per hour", &result);
    for (int row = 0; status.ok && row < result.rows(); ++row) {
        result.at(row);
        hours->push_back(HourCount{result.text(0), static_cast<uint64_t>(result.number(1))});
    }
    return status;
}

// Counts no further than cap, which bounds the work on a large table: 250 matches with a cap of
// 100 give 100, which means 100 or more. An empty ident counts all submissions.
StoreStatus PgCalls::count_submissions(const std::string& ident, uint64_t cap, uint64_t* count) {
    // The parameter is a signed 64-bit integer. A larger cap would turn negative in the cast, and
    // PostgreSQL rejects a negative LIMIT, so it is held at INT64_MAX.
    const int64_t bound = static_cast<int64_t>(std::min<uint64_t>(cap, INT64_MAX));
    int64_t counted = 0;
    StoreStatus status =
        ident.empty()
            ? run_number(statement(kCountAllUpToStatement), PgParams().number(bound), &counted,
                         "count submissions")
            : run_number(statement(kCountIdentUpToStatement), PgParams().text(ident).number(bound),
                         &counted, "count matching submissions");
    *count = static_cast<uint64_t>(counted);
    return status;
}

// Finds the ids of the page first, newest first, then reads each row by id. With skip 20 and limit
// 10 the page holds the 21st to the 30th newest match. An empty ident matches all submissions.
StoreStatus PgCalls::latest_submissions(const std::string& ident, uint64_t skip, uint32_t limit,
                                        std::vector<SubmissionRecord>* page) {
    const int64_t offset = static_cast<int64_t>(std::min<uint64_t>(skip, INT64_MAX));
    PgResult ids;
    StoreStatus status =
        ident.empty() ? run(statement(kLatestIdsStatement), PgParams().number(limit).number(offset),
                            "list the latest submissions", &ids)
                      : run(statement(kLatestIdentIdsStatement),
                            PgParams().text(ident).number(limit).number(offset),
                            "list the latest matching submissions", &ids);
    // The rows themselves only for the page, one by one, so the walk above reads no payload.
    for (int row = 0; status.ok && row < ids.rows(); ++row) {
        ids.at(row);
        std::optional<SubmissionRecord> found;
        // This replaces the status of the id query, so a failed read ends the loop, with the rows
        // read so far left in *page. A row that is no longer there is passed over, and the page
        // comes out shorter than limit.
        status = find_submission(ids.number(0), &found);
        if (status.ok && found) {
            page->push_back(std::move(*found));
        }
    }
    return status;
}

StoreStatus PgCalls::find_submission(int64_t id, std::optional<SubmissionRecord>* submission) {
    std::vector<SubmissionRecord> found;
    submission->reset();
    StoreStatus status = read_rows(statement(kFindSubmissionStatement), PgParams().number(id),
                                   read_submission, &found, "find submission");
    if (status.ok && !found.empty()) {
        *submission = std::move(found.front());
    }
    return status;
}

// Earliest by received, with the id deciding between equal times, so the result need not be the
// smallest id in the range. *id is 0 when nothing was received at or after since.
StoreStatus PgCalls::first_submission_since(const std::string& since, int64_t* id) {
    return run_number(statement(kFirstSinceStatement), PgParams().text(since), id,
                      "find the first submission since");
}

// A before_id of 0 or less starts from the newest row, by asking for ids below INT64_MAX. For the
// next page the caller passes the smallest id it was given, which the strict comparison leaves
// out.
StoreStatus PgCalls::latest_refused(int64_t before_id, uint32_t limit,
                                    std::vector<ExchangeRecord>* page) {
    return read_rows(statement(kLatestRefusedStatement),
                     PgParams().number(before_id > 0 ? before_id : INT64_MAX).number(limit),
                     read_exchange, page, "list refused requests");
}

StoreStatus PgCalls::add_user(UserRecord* user) {
    PgResult result;
    StoreStatus status = run(statement(kAddUserStatement),
                             PgParams()
                                 .text(user->ident)
                                 .text(user->tag)
                                 .text(user->client_ident)
                                 .text(user->client_tag)
                                 .text(user->app_version),
                             "add user", &result);
    if (!status.ok) {
        return status;
    }
    // A taken ident is no error to PostgreSQL, just an insert that returns no row; here it becomes
    // a failure of the call. id and created are written on success alone.
    if (result.rows() != 1) {
        return fail_with("add user", "the ident " + user->ident + " is taken (not unique)");
    }
    user->id = result.number(0);
    user->created = result.text(1);
    return {};
}

StoreStatus PgCalls::add_session(SessionRecord* session) {
    PgResult result;
    StoreStatus status =
        run(statement(kAddSessionStatement), PgParams().text(session->id).number(session->user_id),
            "add session", &result);
    if (status.ok && result.rows() == 1) {
        session->created = result.text(0);
        session->last_seen = result.text(1);
    }
    return status;
}

// An id that matches no session still gives an ok status, because an UPDATE of zero rows succeeds.
StoreStatus PgCalls::touch_session(const std::string& id) {
    PgResult result;
    return run(statement(kTouchSessionStatement), PgParams().text(id), "touch session", &result);
}

// Storing the same upload twice yields one row and the same answer: the first call inserts it, a
// repeat finds the earlier row and reports its id and received time. Sameness means equal
// user_ident, submit_ident and payload. The other fields are not compared, so they may differ from
// those in the stored row.
StoreStatus PgCalls::add_submission(SubmissionRecord* submission, std::string_view payload) {
    // PgParams::bytes() hands the length to libpq as an int, so a longer payload has to be refused
    // before it is bound.
    if (payload.size() > static_cast<size_t>(INT32_MAX)) {
        return fail_with("add submission", "the payload is too large for one statement");
    }
    const SubmissionRecord& s = *submission;
    PgResult result;
    StoreStatus status = run(statement(kAddSubmissionStatement),
                             PgParams()
                                 .text(s.client_ident)
                                 .text(s.user_ident)
                                 .text(s.session_id)
                                 .text(s.request_ident)
                                 .text(s.data_type)
                                 .text(s.subtype)
                                 .text(s.submit_ident)
                                 .text(s.encoding)
                                 .bytes(payload),
                             "add submission", &result);
    if (status.ok && result.rows() == 0) {
        // Stored before: the same upload again, whose first answer never arrived.
        status = run(statement(kFindSameSubmissionStatement),
                     PgParams().text(s.user_ident).text(s.submit_ident).bytes(payload),
                     "add submission", &result);
        // The insert goes by the hash of the payload, the lookup by the payload itself as well. If
        // the lookup finds nothing, there is no id to report, and the call must fail instead of
        // reading a row that does not exist.
        if (status.ok && result.rows() != 1) {
            return fail_with("add submission", "the stored upload it repeats is not found");
        }
    }
    // Both statements return id and received in this order, so the same two reads serve a new row
    // and a repeated one.
    if (status.ok) {
        submission->id = result.number(0);
        submission->received = result.text(1);
    }
    return status;
}

// id may be null when the caller has no use for the new row's id.
StoreStatus PgCalls::add_exchange(const std::string& kind, const std::string& detail,
                                  const std::string& remote, int64_t* id) {
    PgResult result;
    StoreStatus status =
        run(statement(kAddExchangeStatement), PgParams().text(kind).text(detail).text(remote),
            "add exchange", &result);
    if (status.ok && id && result.rows() == 1) {
        *id = result.number(0);
    }
    return status;
}

StoreStatus PgCalls::set_exchange_detail(int64_t id, const std::string& detail) {
    PgResult result;
    return run(statement(kSetExchangeDetailStatement), PgParams().text(detail).number(id),
               "set exchange detail", &result);
}

// Expires exchanges by age, then caps the refused ones, then drops the byte counts of past hours.
// The last step runs whatever the two limits are, unless an earlier one failed.
StoreStatus PgCalls::trim_exchanges(uint32_t keep_refused, uint32_t days) {
    PgResult result;
    StoreStatus status;
    // Zero days turns expiry by age off. Otherwise it deletes exchanges of every kind, including
    // the 'key' and 'document' rows that the cap leaves alone.
    if (days != 0) {
        status = run(statement(kExpireExchangesStatement), PgParams().number(days),
                     "expire exchanges", &result);
    }
    // With refused ids 3, 5, 8 and 9 and keep_refused 2, OFFSET 2 from the newest lands on 5, so 5
    // and 3 are deleted and 8 and 9 stay. With two refused rows or fewer the subquery gives NULL,
    // the comparison holds for no row, and nothing is deleted.
    if (status.ok && keep_refused != kKeepEveryRefused) {
        status = run(statement(kCapExchangesStatement), PgParams().number(keep_refused),
                     "cap exchanges", &result);
    }
    if (status.ok) {
        status =
            run(statement(kDropStoredBytesStatement), PgParams(), "expire stored bytes", &result);
    }
    return status;
}

// When several callers try to add the same generation, one insert returns a row and the others
// none, and *added tells the caller which it was. It can be true although a later step failed, so
// it counts only together with an ok status.
StoreStatus PgCalls::add_key_generation(const KeyGenerationRecord& record, bool* added) {
    *added = false;
    PgResult result;
    StoreStatus status =
        run(statement(kAddKeyGenerationStatement),
            PgParams().number(record.generation).text(record.public_key).bytes(record.sealed),
            "add key generation", &result);
    if (status.ok && result.rows() == 1) {
        *added = true;
        // Sent for a new row only, so losing the race announces nothing. The channel name is
        // spelled out in the SQL and has to stay equal to kPgKeyChannel.
        status = run(statement(kNotifyKeyGenerationStatement), PgParams().number(record.generation),
                     "announce key generation", &result);
    }
    if (status.ok) {
        // Runs whether or not the row was new. If kKeptKeyGenerations were 3, generation 10 would
        // delete 7 and below and leave 8 to 10.
        status = run(statement(kDropKeyGenerationsStatement),
                     PgParams().number(record.generation - kKeptKeyGenerations),
                     "drop key generations", &result);
    }
    return status;
}

// Adds to this connection's shard and reports the hour's total for who. If the shard held 100 and
// the others 300, adding 50 returns 150 from the insert and 300 from the sum, 450 together. The
// sum leaves out its own shard, which would otherwise count twice. Amounts that other transactions
// have not committed are missing from the total.
StoreStatus PgCalls::add_stored_bytes(const std::string& who, uint64_t bytes, uint64_t* this_hour) {
    if (bytes > static_cast<uint64_t>(INT64_MAX)) {
        return fail_with("count stored bytes", "too many bytes");
    }
    // Spread by connection (the works of one never overlap): the top bits of a multiplicative
    // hash of its address.
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&connection_));
    // Shifting by 58 keeps 6 of 64 bits, so shards run from 0 to 63. Writers on different shards
    // update different rows and do not wait for each other's commit. Two connections may share a
    // shard: the total stays right, they just wait.
    const int64_t shard = static_cast<int64_t>((address * 0x9E3779B97F4A7C15u) >> 58);
    PgResult result;
    StoreStatus status = run(statement(kAddStoredBytesStatement),
                             PgParams().text(who).number(static_cast<int64_t>(bytes)).number(shard),
                             "count stored bytes", &result);
    if (status.ok && result.rows() == 1) {
        *this_hour = static_cast<uint64_t>(result.number(0));
    }
    return status;
}
