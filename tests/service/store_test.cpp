// The store over each backend: schema made on first use, records surviving a reopen, values
// bound rather than spliced (quotes and NUL bytes round-trip), listings read page by page, the
// journal's bounds, works that wait together failing alone and writes nobody waits for. Then
// what only the SQLite file does: foreign files refused, its log checkpointed off the writer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "service/support/pg_cluster.h"
#include "service/support/store_backends.h"
#include "sqlite_checkpointer.h"
#include "store.h"
#include "support/service_process.h"
#include "support/temp_dir.h"

namespace {

using ::testing::HasSubstr;

class StoreTest : public ::testing::TestWithParam<const StoreBackend*> {
  protected:
    const StoreBackend& backend() const { return *GetParam(); }
    std::unique_ptr<Store> open() {
        std::string error;
        std::unique_ptr<Store> store = Store::open({.db = db_}, &error);
        EXPECT_TRUE(store) << error;
        return store;
    }
    TempDir dir_{"wom-service"};
    const std::string db_ = backend().fresh_db(dir_);
};

UserRecord make_user(const std::string& ident) {
    UserRecord user;
    user.ident = ident;
    user.tag = "TAG-" + ident;
    user.client_ident = "1234";
    user.client_tag = "ctag";
    user.app_version = "1.0";
    return user;
}

StoreStatus add_submission(Store& store, SubmissionRecord* submission) {
    return store.run([submission](StoreTransaction& t) {
        return t.add_submission(submission, submission->payload);
    });
}

StoreStatus add_exchange(Store& store, const std::string& kind, const std::string& detail) {
    return store.run(
        [&](StoreTransaction& t) { return t.add_exchange(kind, detail, "", nullptr); });
}

std::optional<UserRecord> find_user(Store& store, const std::string& ident) {
    std::optional<UserRecord> user;
    StoreStatus status = store.find_user(ident, &user);
    EXPECT_TRUE(status.ok) << status.error;
    return user;
}

TEST_P(StoreTest, RecordsSurviveReopen) {
    int64_t user_id = 0;
    {
        std::unique_ptr<Store> store = open();
        ASSERT_TRUE(store);
        UserRecord user = make_user("U1");
        ASSERT_TRUE(store->add_user(&user).ok);
        user_id = user.id;
        SessionRecord session{"S1", user.id, "", ""};
        ASSERT_TRUE(store->run([&](StoreTransaction& t) { return t.add_session(&session); }).ok);
        SubmissionRecord submission;
        submission.client_ident = "1234";
        submission.user_ident = "U1";
        submission.data_type = "TRACK_SUBMIT";
        submission.payload = "abc";
        ASSERT_TRUE(add_submission(*store, &submission).ok);
        ASSERT_TRUE(add_exchange(*store, "key", "key request").ok);
    }
    std::unique_ptr<Store> store = open();
    ASSERT_TRUE(store);
    std::optional<UserRecord> user = find_user(*store, "U1");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id, user_id);
    EXPECT_EQ(user->tag, "TAG-U1");
    EXPECT_EQ(user->client_ident, "1234");
    EXPECT_FALSE(user->created.empty());
    std::optional<SessionRecord> session;
    ASSERT_TRUE(store->find_session("S1", &session).ok);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->user_id, user_id);
    EXPECT_TRUE(store->run([](StoreTransaction& t) { return t.touch_session("S1"); }).ok);
    ASSERT_EQ(all_submissions(*store).size(), 1u);
    EXPECT_EQ(all_submissions(*store)[0].payload, "abc");
    ASSERT_EQ(all_exchanges(*store).size(), 1u);
    EXPECT_EQ(all_exchanges(*store)[0].kind, "key");
    EXPECT_FALSE(find_user(*store, "U2"));
    ASSERT_TRUE(store->find_session("S2", &session).ok);
    EXPECT_FALSE(session);
}

TEST_P(StoreTest, UserIdentsAreUnique) {
    std::unique_ptr<Store> store = open();
    ASSERT_TRUE(store);
    UserRecord first = make_user("U1");
    UserRecord again = make_user("U1");
    EXPECT_TRUE(store->add_user(&first).ok);
    StoreStatus refused = store->add_user(&again);
    EXPECT_FALSE(refused.ok);
    EXPECT_THAT(refused.error, ::testing::ContainsRegex("[Uu][Nn][Ii][Qq][Uu][Ee]"));
}

TEST_P(StoreTest, ValuesAreBoundNotSpliced) {
    std::unique_ptr<Store> store = open();
    ASSERT_TRUE(store);
    const std::string hostile = "x'); DROP TABLE submissions; --";
    const std::string payload("a\0b'\"<&>\xC3\xA9", 10);
    SubmissionRecord submission;
    submission.client_ident = hostile;
    submission.user_ident = "O'Brien";
    submission.data_type = hostile;
    submission.payload = payload;
    ASSERT_TRUE(add_submission(*store, &submission).ok);
    EXPECT_FALSE(find_user(*store, "' OR '1'='1"));

    std::vector<SubmissionRecord> all = all_submissions(*store);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].client_ident, hostile);
    EXPECT_EQ(all[0].user_ident, "O'Brien");
    EXPECT_EQ(all[0].payload, payload);
    EXPECT_EQ(all[0].payload.size(), 10u);
}

TEST_P(StoreTest, SubmissionsListInArrivalOrder) {
    std::unique_ptr<Store> store = open();
    ASSERT_TRUE(store);
    for (const char* payload : {"first", "second", "third"}) {
        SubmissionRecord submission;
        submission.payload = payload;
        ASSERT_TRUE(add_submission(*store, &submission).ok);
    }
    std::vector<SubmissionRecord> all = all_submissions(*store);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].payload, "first");
    EXPECT_EQ(all[2].payload, "third");
    EXPECT_LT(all[0].id, all[1].id);
}

// A listing is read a page at a time: rows on either side of a page's end are neither lost nor
// read twice, and a page that comes out exactly full is not taken for the last.
TEST_P(StoreTest, ListingsCrossPageEnds) {
    std::unique_ptr<Store> store = open();
    ASSERT_TRUE(store);
    for (const uint32_t rows : {kStorePageRows, 2 * kStorePageRows + 1}) {
        SCOPED_TRACE(rows);
        const size_t before = all_submissions(*store).size();
        ASSERT_TRUE(store
                        ->run([&](StoreTransaction& t) {
                            for (uint32_t i = 0; i < rows; ++i) {
                                SubmissionRecord s;
                                s.submit_ident = std::to_string(before + i);
                                StoreStatus added = t.add_submission(&s, "p");
                                StoreStatus row =
                                    t.add_exchange("key", s.submit_ident, "", nullptr);
                                if (!added.ok || !row.ok) {
                                    return added.ok ? row : added;
                                }
                            }
                            return StoreStatus{};
                        })
                        .ok);
        std::vector<SubmissionRecord> all = all_submissions(*store);
        std::vector<ExchangeRecord> journal = all_exchanges(*store);
        ASSERT_EQ(all.size(), before + rows);
        ASSERT_EQ(journal.size(), before + rows);
        for (size_t i = 0; i < all.size(); ++i) {
            ASSERT_EQ(all[i].submit_ident, std::to_string(i));
            ASSERT_EQ(journal[i].detail, std::to_string(i));
        }
    }
}

// An upload whose answer was lost comes again with the same user, submit ident and payload:
// stored once, the second call getting the first one's row, even when both arrive at once.
// What differs in any of the three is another submission.
TEST_P(StoreTest, AnUploadSentAgainIsStoredOnce) {
    std::unique_ptr<Store> store = open();
    ASSERT_TRUE(store);
    const auto upload = [](const char* user, const char* ident, const char* payload) {
        SubmissionRecord s;
        s.user_ident = user;
        s.submit_ident = ident;
        s.payload = payload;
        return s;
    };
    constexpr int kAtOnce = 4;
    std::vector<SubmissionRecord> sent(kAtOnce, upload("U1", "woid_1", "print"));
    std::vector<StoreStatus> results(kAtOnce);
    std::vector<std::thread> threads;
    for (int i = 0; i < kAtOnce; ++i) {
        threads.emplace_back([&, i] { results[i] = add_submission(*store, &sent[i]); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    SubmissionRecord first = upload("U1", "woid_1", "print");
    ASSERT_TRUE(add_submission(*store, &first).ok);
    for (int i = 0; i < kAtOnce; ++i) {
        EXPECT_TRUE(results[i].ok) << results[i].error;
        EXPECT_EQ(sent[i].id, first.id);
        EXPECT_EQ(sent[i].received, first.received);
    }
    for (SubmissionRecord other : {upload("U2", "woid_1", "print"), upload("U1", "woid_2", "print"),
                                   upload("U1", "woid_1", "print2")}) {
        ASSERT_TRUE(add_submission(*store, &other).ok);
        EXPECT_NE(other.id, first.id);
    }
    EXPECT_EQ(all_submissions(*store).size(), 4u);
}

// The journal keeps rows for so many days and so many refused requests; nothing else goes.
TEST_P(StoreTest, JournalRowsExpireAndRefusedOnesAreCapped) {
    std::unique_ptr<Store> store = open();
    ASSERT_TRUE(store);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(
            add_exchange(*store, i % 2 ? "refused" : "document", "old " + std::to_string(i)).ok);
    }
    // The old rows date from 40 days back, as if an earlier run had left them.
    const std::string old = store_timestamp_at(std::time(nullptr) - 40 * 24 * 60 * 60);
    ASSERT_TRUE(backend().execute(db_, "UPDATE exchanges SET received = '" + old + "'"));
    for (const char* kind : {"key", "refused", "envelope", "document", "error-form", "refused"}) {
        ASSERT_TRUE(add_exchange(*store, kind, std::string("new ") + kind).ok);
    }
    const auto details = [&store] {
        std::vector<std::string> out;
        for (const ExchangeRecord& row : all_exchanges(*store)) out.push_back(row.detail);
        return out;
    };

    // No expiry: only the cap, which keeps the newest refused rows and every other kind.
    ASSERT_TRUE(store->trim_exchanges(3, 0).ok);
    EXPECT_EQ(details(),
              (std::vector<std::string>{"old 0", "old 2", "old 4", "new key", "new envelope",
                                        "new document", "new error-form", "new refused"}));
    // Thirty days: the old rows go whatever their kind.
    ASSERT_TRUE(store->trim_exchanges(3, 30).ok);
    EXPECT_EQ(details(), (std::vector<std::string>{"new key", "new envelope", "new document",
                                                   "new error-form", "new refused"}));
    ASSERT_TRUE(store->trim_exchanges(1, 30).ok);
    EXPECT_EQ(details(), (std::vector<std::string>{"new key", "new document", "new refused"}));
}

// What the operator's pages and the export read.
StoreStatus read(Store& store, const StoreReadWork& work) {
    StoreStatus status = store.read(work);
    EXPECT_TRUE(status.ok) << status.error;
    return status;
}

std::vector<int64_t> ids_of(const std::vector<SubmissionRecord>& rows) {
    std::vector<int64_t> ids;
    for (const SubmissionRecord& row : rows) {
        ids.push_back(row.id);
    }
    return ids;
}

// The list pages newest first; a search takes a whole submit ident or user ident, matches a
// submission once however many of its fields match, and treats SQL as text.
TEST_P(StoreTest, LatestSubmissionsPageNewestFirstAndSearchEitherIdent) {
    std::unique_ptr<Store> store = open();
    ASSERT_TRUE(store);
    struct Row {
        const char* submit_ident;
        const char* user_ident;
    };
    // Ids 1 to 7; "X" is a submit ident of two and the user of two, once both at once.
    const Row rows[] = {{"a", "U1"}, {"X", "U1"}, {"b", "X"},    {"c", "U2"},
                        {"X", "X"},  {"d", "U1"}, {"X'--", "U2"}};
    std::vector<int64_t> id;
    for (const Row& row : rows) {
        SubmissionRecord s;
        s.submit_ident = row.submit_ident;
        s.user_ident = row.user_ident;
        s.payload = std::string("payload of ") + row.submit_ident;
        ASSERT_TRUE(add_submission(*store, &s).ok);
        id.push_back(s.id);
    }
    struct Case {
        std::string ident;
        uint64_t skip;
        uint32_t limit;
        std::vector<int64_t> expected;
    };
    const Case cases[] = {
        {"", 0, 3, {id[6], id[5], id[4]}},
        {"", 3, 3, {id[3], id[2], id[1]}},
        {"", 6, 3, {id[0]}},
        {"", 7, 3, {}},
        {"", 1000000000000, 3, {}},
        {"X", 0, 10, {id[4], id[2], id[1]}},
        {"X", 1, 1, {id[2]}},
        {"U1", 0, 10, {id[5], id[1], id[0]}},
        {"x", 0, 10, {}},
        {"X' OR '1'='1", 0, 10, {}},
        {"X'--", 0, 10, {id[6]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ident + " skip " + std::to_string(c.skip));
        std::vector<SubmissionRecord> page;
        ASSERT_TRUE(read(*store, [&](StoreReader& r) {
                        return r.latest_submissions(c.ident, c.skip, c.limit, &page);
                    }).ok);
        EXPECT_EQ(ids_of(page), c.expected);
        if (!page.empty()) {
            EXPECT_EQ(page[0].payload,
                      "payload of " + std::string(rows[page[0].id - id[0]].submit_ident));
        }
    }
    // Counts stop at their cap.
    const std::pair<std::string, uint64_t> counts[] = {
        {"", 7}, {"X", 3}, {"U2", 2}, {"nobody", 0}, {"' OR 1=1 --", 0}};
    for (const auto& [searched, expected] : counts) {
        const std::string ident = searched;
        for (const uint64_t cap : {uint64_t{2}, uint64_t{100}}) {
            SCOPED_TRACE(ident + " cap " + std::to_string(cap));
            uint64_t count = 99;
            ASSERT_TRUE(read(*store, [&](StoreReader& r) {
                            return r.count_submissions(ident, cap, &count);
                        }).ok);
            EXPECT_EQ(count, std::min(expected, cap));
        }
    }
    EXPECT_EQ(all_submissions(*store).size(), 7u) << "nothing searched for changed the table";
}

// Totals, submissions per hour since a moment, the first submission since a moment, one
// submission by id, and the refused requests' rows newest first.
TEST_P(StoreTest, OverviewCountsHoursAndRefusedRows) {
    std::unique_ptr<Store> store = open();
    ASSERT_TRUE(store);
    for (const char* user : {"U1", "U2"}) {
        UserRecord u = make_user(user);
        ASSERT_TRUE(store->add_user(&u).ok);
        SessionRecord session{std::string("S-") + user, u.id, "", ""};
        ASSERT_TRUE(store->run([&](StoreTransaction& t) { return t.add_session(&session); }).ok);
    }
    // Received at these times, in id order.
    const char* received[] = {"2026-03-01T09:59:59Z", "2026-03-01T10:00:00Z",
                              "2026-03-01T10:30:00Z", "2026-03-01T12:05:00Z",
                              "2026-03-01T12:59:59Z"};
    std::vector<int64_t> id;
    for (const char* when : received) {
        SubmissionRecord s;
        s.payload = when;
        ASSERT_TRUE(add_submission(*store, &s).ok);
        ASSERT_TRUE(backend().execute(db_, "UPDATE submissions SET received = '" +
                                               std::string(when) +
                                               "' WHERE id = " + std::to_string(s.id)));
        id.push_back(s.id);
    }
    StoreTotals totals;
    std::vector<HourCount> hours;
    ASSERT_TRUE(read(*store, [&](StoreReader& r) {
                    StoreStatus counted = r.count_totals(&totals);
                    return counted.ok ? r.submissions_per_hour("2026-03-01T10:00:00Z", &hours)
                                      : counted;
                }).ok);
    EXPECT_EQ(totals.submissions, 5u);
    EXPECT_EQ(totals.users, 2u);
    EXPECT_EQ(totals.sessions, 2u);
    ASSERT_EQ(hours.size(), 2u);
    EXPECT_EQ(hours[0].hour, "2026-03-01T10");
    EXPECT_EQ(hours[0].submissions, 2u);
    EXPECT_EQ(hours[1].hour, "2026-03-01T12");
    EXPECT_EQ(hours[1].submissions, 2u);

    const std::pair<const char*, int64_t> firsts[] = {{"2026-01-01T00:00:00Z", id[0]},
                                                      {"2026-03-01T10:00:00Z", id[1]},
                                                      {"2026-03-01T10:00:01Z", id[2]},
                                                      {"2026-03-02T00:00:00Z", 0}};
    for (const auto& [moment, expected] : firsts) {
        const std::string since = moment;
        int64_t first = -1;
        ASSERT_TRUE(read(*store, [&](StoreReader& r) {
                        return r.first_submission_since(since, &first);
                    }).ok);
        EXPECT_EQ(first, expected) << since;
    }
    std::optional<SubmissionRecord> found;
    ASSERT_TRUE(read(*store, [&](StoreReader& r) { return r.find_submission(id[3], &found); }).ok);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->payload, received[3]);
    ASSERT_TRUE(
        read(*store, [&](StoreReader& r) { return r.find_submission(id[4] + 1, &found); }).ok);
    EXPECT_FALSE(found);

    for (const char* kind : {"refused", "document", "key", "envelope", "document", "error-form"}) {
        ASSERT_TRUE(add_exchange(*store, kind, kind).ok);
    }
    const auto refused = [&](int64_t before, uint32_t limit) {
        std::vector<ExchangeRecord> rows;
        EXPECT_TRUE(read(*store, [&](StoreReader& r) {
                        return r.latest_refused(before, limit, &rows);
                    }).ok);
        std::vector<std::string> kinds;
        for (const ExchangeRecord& row : rows) {
            kinds.push_back(row.kind);
        }
        return std::make_pair(kinds, rows.empty() ? 0 : rows.back().id);
    };
    const auto [newest, last] = refused(0, 2);
    EXPECT_EQ(newest, (std::vector<std::string>{"error-form", "envelope"}));
    EXPECT_EQ(refused(last, 10).first, (std::vector<std::string>{"refused"}));
}

// Works that wait together are carried out together where the backend commits them together,
// yet each that fails is undone alone: by returning a failure, by a call that fails outside a
// command or by an exception, and a command whose failure a work goes on past is undone alone.
TEST_P(StoreTest, WorksWaitingTogetherFailAlone) {
    std::unique_ptr<Store> store = open();
    ASSERT_TRUE(store);
    UserRecord taken = make_user("U0");
    ASSERT_TRUE(store->add_user(&taken).ok);
    const auto add = [](StoreTransaction& t, const char* ident) {
        UserRecord user = make_user(ident);
        return t.add_user(&user);
    };
    struct Case {
        const char* what;
        StoreWork work;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {"plain", [&](StoreTransaction& t) { return add(t, "U1"); }, true, ""},
        {"gives up",
         [&](StoreTransaction& t) {
             StoreStatus added = add(t, "U2");
             return added.ok ? StoreStatus::failure("gave up after U2") : added;
         },
         false, "gave up after U2"},
        {"stray failure",
         [&](StoreTransaction& t) {
             StoreStatus added = add(t, "U3");
             // Ignored here, yet it fails the work: a call failed outside any command.
             (void)add(t, "U0");
             return added;
         },
         false, "add user"},
        {"failed command",
         [&](StoreTransaction& t) {
             StoreStatus refused = t.command([&] { return add(t, "U0"); });
             return refused.ok ? StoreStatus::failure("U0 added twice") : add(t, "U4");
         },
         true, ""},
        {"throws inside a command",
         [&](StoreTransaction& t) -> StoreStatus {
             (void)t.command([&]() -> StoreStatus {
                 StoreStatus added = add(t, "U5");
                 throw std::runtime_error(added.ok ? "thrown after U5" : "thrown");
             });
             return StoreStatus{};
         },
         false, "the work failed: thrown after U5"},
    };
    const StoreStats before = store->stats();
    std::vector<StoreStatus> results(std::size(cases));
    {
        std::unique_ptr<WriteHold> hold = backend().hold_writes(db_);
        ASSERT_TRUE(hold);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < std::size(cases); ++i) {
            threads.emplace_back([&, i] { results[i] = store->run(cases[i].work); });
        }
        while (store->stats().works_under_way < std::size(cases)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        hold.reset();
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(results[i].ok, cases[i].ok) << results[i].error;
        EXPECT_THAT(results[i].error, HasSubstr(cases[i].error));
    }
    EXPECT_TRUE(find_user(*store, "U1"));
    EXPECT_FALSE(find_user(*store, "U2"));
    EXPECT_FALSE(find_user(*store, "U3"));
    EXPECT_TRUE(find_user(*store, "U4"));
    EXPECT_FALSE(find_user(*store, "U5"));
    EXPECT_EQ(backend().count(db_, "SELECT count(*) FROM users"), 3);
    const StoreStats after = store->stats();
    EXPECT_EQ(after.works_committed - before.works_committed, 2u);
    if (backend().commits_together()) {
        EXPECT_EQ(after.commits - before.commits, 1u) << "the works waited, so one commit";
    }
}

// Reads and writes from many threads at once: every write is committed and answered as such.
// A write that arrived just after the SQLite writer had seen only reads waiting once ran
// outside a transaction, committed by its own savepoint and then answered as failed.
TEST_P(StoreTest, ReadsAndWritesSideBySide) {
    std::unique_ptr<Store> store = open();
    ASSERT_TRUE(store);
    constexpr int kThreads = 8;
    constexpr int kWrites = 40;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kWrites; ++i) {
                std::optional<UserRecord> found;
                UserRecord user = make_user(std::to_string(t * kWrites + i));
                failures[t] += !store->find_user(user.ident, &found).ok;
                failures[t] += !store->add_user(&user).ok;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
    EXPECT_EQ(backend().count(db_, "SELECT count(*) FROM users"), kThreads * kWrites);
}

// Writes nobody waits for (the journal rows of key requests and refusals), handed over from
// several threads: each is carried out before any work handed over after it, so a read that
// follows sees them all, and none is lost when the store closes right after.
TEST_P(StoreTest, WritesHandedOverLaterAreSeenByWhatFollows) {
    constexpr int kThreads = 4;
    constexpr int kRows = 50;
    {
        std::unique_ptr<Store> store = open();
        ASSERT_TRUE(store);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kRows; ++i) {
                    const std::string detail = std::to_string(t) + "/" + std::to_string(i);
                    store->run_later([detail](StoreTransaction& tx) {
                        return tx.add_exchange("key", detail, "", nullptr);
                    });
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        size_t seen = 0;
        ASSERT_TRUE(store->each_exchange([&seen](const ExchangeRecord&) { ++seen; }).ok);
        EXPECT_EQ(seen, size_t{kThreads * kRows});
        for (int i = 0; i < kRows; ++i) {
            store->run_later([i](StoreTransaction& tx) {
                return tx.add_exchange("key", "last " + std::to_string(i), "", nullptr);
            });
        }
    }
    EXPECT_EQ(backend().count(db_, "SELECT count(*) FROM exchanges"), kThreads * kRows + kRows);
}

INSTANTIATE_TEST_SUITE_P(, StoreTest, ::testing::ValuesIn(store_backends()), store_backend_name);

// A rotation in one process reaches the others at once: the PostgreSQL store tells its watcher
// when another stores a key generation (LISTEN/NOTIFY), not at the next poll.
TEST(PostgresStore, AnotherProcessesKeyGenerationIsAnnouncedAtOnce) {
    PgCluster* cluster = shared_pg_cluster();
    ASSERT_TRUE(cluster);
    const std::string db = cluster->fresh_database();
    std::string error;
    std::unique_ptr<Store> listening = Store::open({.db = db}, &error);
    ASSERT_TRUE(listening) << error;
    std::mutex mutex;
    std::condition_variable heard;
    int notices = 0;
    listening->watch_key_generations([&] {
        std::lock_guard<std::mutex> lock(mutex);
        ++notices;
        heard.notify_all();
    });
    // The first notice comes when the watcher is listening.
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(heard.wait_for(lock, std::chrono::seconds(10), [&] { return notices > 0; }));
    }
    std::unique_ptr<Store> rotating = Store::open({.db = db}, &error);
    ASSERT_TRUE(rotating) << error;
    const int before = notices;
    KeyGenerationRecord record;
    record.generation = 1;
    record.public_key = "public";
    record.sealed = "sealed";
    bool added = false;
    ASSERT_TRUE(
        rotating->run([&](StoreTransaction& t) { return t.add_key_generation(record, &added); })
            .ok);
    EXPECT_TRUE(added);
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(heard.wait_for(lock, std::chrono::seconds(2), [&] { return notices > before; }));
    lock.unlock();
    // The same generation again is not stored (the compare-and-set), nor announced as news.
    added = true;
    ASSERT_TRUE(
        rotating->run([&](StoreTransaction& t) { return t.add_key_generation(record, &added); })
            .ok);
    EXPECT_FALSE(added);
    listening.reset();  // its watcher ends with it
}

TEST(SqliteStore, RefusesWhatIsNotItsDatabase) {
    TempDir dir("wom-service");
    std::string error;
    {
        std::ofstream junk(dir.file("junk.db"), std::ios::binary);
        junk << "this is not a database, only text long enough to look like a header.....";
    }
    EXPECT_FALSE(Store::open({.db = dir.file("junk.db")}, &error));
    EXPECT_FALSE(error.empty());

    // A database of some later schema is not written into.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("later.db").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA user_version = 7", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    error.clear();
    EXPECT_FALSE(Store::open({.db = dir.file("later.db")}, &error));
    EXPECT_NE(error.find("version 7"), std::string::npos) << error;

    error.clear();
    EXPECT_FALSE(Store::open({.db = dir.file("no/such/dir/x.db")}, &error));
    EXPECT_FALSE(error.empty());
}

// The write-ahead log is copied back by the store's checkpointer, not inside a commit, and stays
// bounded however fast the commits come: past its bound the writer waits between two batches
// while a checkpoint copies the rest, and the log starts again from its beginning. Without that
// the log would hold every frame written here (some 30,000, 128 MB).
TEST(SqliteStore, TheLogIsCopiedBackOffTheWriterAndStaysBounded) {
    TempDir dir("wom-service");
    const std::string db = dir.file("service.db");
    std::string error;
    std::unique_ptr<Store> store = Store::open({.db = db, .sync = StoreSync::kNormal}, &error);
    ASSERT_TRUE(store) << error;
    constexpr int kCommits = 2000;
    const std::string payload(9 * 4096, 'p');  // ten pages or so a commit
    for (int i = 0; i < kCommits; ++i) {
        SubmissionRecord submission;
        submission.user_ident = "user";
        submission.submit_ident = std::to_string(i);
        submission.payload = payload;
        ASSERT_TRUE(add_submission(*store, &submission).ok) << i;
    }
    EXPECT_GT(store->stats().checkpoints, 0u);
    constexpr uint64_t kFrameBytes = 4096 + 24;
    const uint64_t bound = (kCheckpointRestartFrames + 2 * kCheckpointFrames) * kFrameBytes;
    std::ifstream log(db + "-wal", std::ios::binary | std::ios::ate);
    ASSERT_TRUE(log);
    EXPECT_LT(static_cast<uint64_t>(log.tellg()), bound);
    store.reset();
    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &file), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(file, "SELECT count(*) FROM submissions", -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(stmt, 0), kCommits);
    sqlite3_finalize(stmt);
    sqlite3_close(file);
}

}  // namespace
