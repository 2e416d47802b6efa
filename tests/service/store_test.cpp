// The SQLite store: schema made on first use, records surviving a reopen, values bound rather
// than spliced (quotes and NUL bytes round-trip), foreign files refused.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <fstream>

#include "store.h"
#include "support/service_process.h"

namespace {

class StoreTest : public ::testing::Test {
  protected:
    std::optional<Store> open() {
        std::string error;
        std::optional<Store> store = Store::open(dir_.file("store.db"), &error);
        EXPECT_TRUE(store) << error;
        return store;
    }
    TempDir dir_{"wom-service"};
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

TEST_F(StoreTest, RecordsSurviveReopen) {
    int64_t user_id = 0;
    {
        std::optional<Store> store = open();
        ASSERT_TRUE(store);
        UserRecord user = make_user("U1");
        ASSERT_TRUE(store->add_user(&user));
        user_id = user.id;
        SessionRecord session{"S1", user.id, "", ""};
        ASSERT_TRUE(store->add_session(&session));
        SubmissionRecord submission;
        submission.client_ident = "1234";
        submission.user_ident = "U1";
        submission.data_type = "TRACK_SUBMIT";
        submission.payload = "abc";
        ASSERT_TRUE(store->add_submission(&submission));
        ASSERT_TRUE(store->add_exchange("key", "key request"));
    }
    std::optional<Store> store = open();
    ASSERT_TRUE(store);
    std::optional<UserRecord> user = store->find_user("U1");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id, user_id);
    EXPECT_EQ(user->tag, "TAG-U1");
    EXPECT_EQ(user->client_ident, "1234");
    EXPECT_FALSE(user->created.empty());
    std::optional<SessionRecord> session = store->find_session("S1");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->user_id, user_id);
    EXPECT_TRUE(store->touch_session("S1"));
    ASSERT_EQ(store->submissions().size(), 1u);
    EXPECT_EQ(store->submissions()[0].payload, "abc");
    ASSERT_EQ(store->exchanges().size(), 1u);
    EXPECT_EQ(store->exchanges()[0].kind, "key");
    EXPECT_FALSE(store->find_user("U2"));
    EXPECT_FALSE(store->find_session("S2"));
}

TEST_F(StoreTest, UserIdentsAreUnique) {
    std::optional<Store> store = open();
    ASSERT_TRUE(store);
    UserRecord first = make_user("U1");
    UserRecord again = make_user("U1");
    EXPECT_TRUE(store->add_user(&first));
    EXPECT_FALSE(store->add_user(&again));
    EXPECT_NE(store->last_error().find("UNIQUE"), std::string::npos) << store->last_error();
}

TEST_F(StoreTest, ValuesAreBoundNotSpliced) {
    std::optional<Store> store = open();
    ASSERT_TRUE(store);
    const std::string hostile = "x'); DROP TABLE submissions; --";
    const std::string payload("a\0b'\"<&>\xC3\xA9", 10);
    SubmissionRecord submission;
    submission.client_ident = hostile;
    submission.user_ident = "O'Brien";
    submission.data_type = hostile;
    submission.payload = payload;
    ASSERT_TRUE(store->add_submission(&submission));
    EXPECT_FALSE(store->find_user("' OR '1'='1"));

    std::vector<SubmissionRecord> all = store->submissions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].client_ident, hostile);
    EXPECT_EQ(all[0].user_ident, "O'Brien");
    EXPECT_EQ(all[0].payload, payload);
    EXPECT_EQ(all[0].payload.size(), 10u);
}

TEST_F(StoreTest, SubmissionsListInArrivalOrder) {
    std::optional<Store> store = open();
    ASSERT_TRUE(store);
    for (const char* payload : {"first", "second", "third"}) {
        SubmissionRecord submission;
        submission.payload = payload;
        ASSERT_TRUE(store->add_submission(&submission));
    }
    std::vector<SubmissionRecord> all = store->submissions();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].payload, "first");
    EXPECT_EQ(all[2].payload, "third");
    EXPECT_LT(all[0].id, all[1].id);
}

// The journal keeps rows for so many days and so many refused requests; nothing else goes.
TEST_F(StoreTest, JournalRowsExpireAndRefusedOnesAreCapped) {
    std::optional<Store> store = open();
    ASSERT_TRUE(store);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(
            store->add_exchange(i % 2 ? "refused" : "document", "old " + std::to_string(i)));
    }
    // The old rows date from 40 days back, as if an earlier run had left them.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dir_.file("store.db").c_str(), &db), SQLITE_OK);
        const std::string old = store_timestamp_at(std::time(nullptr) - 40 * 24 * 60 * 60);
        const std::string sql = "UPDATE exchanges SET received = '" + old + "'";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    for (const char* kind : {"key", "refused", "envelope", "document", "error-form", "refused"}) {
        ASSERT_TRUE(store->add_exchange(kind, std::string("new ") + kind));
    }
    const auto details = [&store] {
        std::vector<std::string> out;
        for (const ExchangeRecord& row : store->exchanges()) out.push_back(row.detail);
        return out;
    };

    // No expiry: only the cap, which keeps the newest refused rows and every other kind.
    ASSERT_TRUE(store->trim_exchanges(3, 0));
    EXPECT_EQ(details(),
              (std::vector<std::string>{"old 0", "old 2", "old 4", "new key", "new envelope",
                                        "new document", "new error-form", "new refused"}));
    // Thirty days: the old rows go whatever their kind.
    ASSERT_TRUE(store->trim_exchanges(3, 30));
    EXPECT_EQ(details(), (std::vector<std::string>{"new key", "new envelope", "new document",
                                                   "new error-form", "new refused"}));
    ASSERT_TRUE(store->trim_exchanges(1, 30));
    EXPECT_EQ(details(), (std::vector<std::string>{"new key", "new document", "new refused"}));
}

TEST_F(StoreTest, RefusesWhatIsNotItsDatabase) {
    std::string error;
    {
        std::ofstream junk(dir_.file("junk.db"), std::ios::binary);
        junk << "this is not a database, only text long enough to look like a header.....";
    }
    EXPECT_FALSE(Store::open(dir_.file("junk.db"), &error));
    EXPECT_FALSE(error.empty());

    // A database of some later schema is not written into.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir_.file("later.db").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA user_version = 7", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    error.clear();
    EXPECT_FALSE(Store::open(dir_.file("later.db"), &error));
    EXPECT_NE(error.find("version 7"), std::string::npos) << error;

    error.clear();
    EXPECT_FALSE(Store::open(dir_.file("no/such/dir/x.db"), &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
