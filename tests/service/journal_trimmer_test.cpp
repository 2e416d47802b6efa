// The journal's trims over each backend, as the service's trimmer makes them: the refused rows
// brought back to their bound whatever else the journal holds, and the rows counted by a caller
// that never waits for the trim they call for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "journal_trimmer.h"
#include "service/support/store_backends.h"
#include "store.h"
#include "support/service_process.h"
#include "support/temp_dir.h"

namespace {

bool refused_kind(const std::string& kind) {
    return kind != "key" && kind != "document";
}

class JournalTrimmerTest : public ::testing::TestWithParam<const StoreBackend*> {
  protected:
    const StoreBackend& backend() const { return *GetParam(); }

    void SetUp() override {
        std::string error;
        store_ = Store::open({.db = db_}, &error);
        ASSERT_TRUE(store_) << error;
    }

    // Writes the rows of kinds, in order, in one transaction; the ids they got.
    std::vector<int64_t> write(const std::vector<std::string>& kinds) {
        std::vector<int64_t> ids;
        StoreStatus written = store_->run([&](StoreTransaction& t) {
            ids.clear();
            for (const std::string& kind : kinds) {
                int64_t id = 0;
                StoreStatus added =
                    t.add_exchange(kind, kind + " " + std::to_string(ids.size()), "192.0.2.1", &id);
                if (!added.ok) {
                    return added;
                }
                ids.push_back(id);
            }
            return StoreStatus{};
        });
        EXPECT_TRUE(written.ok) << written.error;
        return ids;
    }

    struct Split {
        std::vector<int64_t> refused;
        std::vector<int64_t> others;
    };
    Split journal() {
        Split split;
        for (const ExchangeRecord& row : all_exchanges(*store_)) {
            (refused_kind(row.kind) ? split.refused : split.others).push_back(row.id);
        }
        return split;
    }

    TempDir dir_{"wom-trim"};
    const std::string db_ = backend().fresh_db(dir_);
    std::unique_ptr<Store> store_;
};

// Refused rows of every refused kind among the rows that stay whatever their number: after a
// trim exactly the newest keep refused ones are left (all of them when there are fewer), and
// not one key or document row has gone, old ones included.
TEST_P(JournalTrimmerTest, TrimLeavesExactlyTheNewestRefusedRowsAndEveryOtherRow) {
    const std::vector<std::string> cycle = {"key",      "refused", "document",   "envelope",
                                            "document", "key",     "error-form", "refused"};
    std::vector<std::string> kinds;
    for (int i = 0; i < 75; ++i) {
        kinds.insert(kinds.end(), cycle.begin(), cycle.end());
    }
    const std::vector<int64_t> ids = write(kinds);
    ASSERT_EQ(ids.size(), kinds.size());
    std::vector<int64_t> refused;
    std::vector<int64_t> others;
    for (size_t i = 0; i < kinds.size(); ++i) {
        (refused_kind(kinds[i]) ? refused : others).push_back(ids[i]);
    }
    ASSERT_EQ(refused.size(), 300u);

    // From no bound and a bound above the count down to one row; each twice, and the second
    // takes nothing.
    for (const uint32_t keep : {kKeepEveryRefused, 1000u, 300u, 299u, 150u, 7u, 1u}) {
        SCOPED_TRACE("keep " + std::to_string(keep));
        for (int again = 0; again < 2; ++again) {
            ASSERT_TRUE(store_->trim_exchanges(keep, 30).ok);
            const Split left = journal();
            const size_t kept = std::min<size_t>(keep, refused.size());
            EXPECT_EQ(
                left.refused,
                std::vector<int64_t>(refused.end() - static_cast<ptrdiff_t>(kept), refused.end()));
            EXPECT_EQ(left.others, others);
        }
    }
}

// Rows the requests count make the trimmer's thread trim: the caller that counts the row that
// calls for a trim goes on at once, even while the database's write lock is held and the trim
// has to wait for it, and once the lock goes the refused rows are back within their bound.
TEST_P(JournalTrimmerTest, CountingNeverWaitsForTheTrimItCallsFor) {
    constexpr uint32_t kKeep = 32;  // a trim at every second refused row
    JournalTrimmer trimmer(*store_, kKeep, 30);
    ASSERT_EQ(write(std::vector<std::string>(100, "refused")).size(), 100u);
    {
        std::unique_ptr<WriteHold> hold = backend().hold_writes(db_);
        ASSERT_TRUE(hold);
        // Had the second count trimmed itself, it would have waited for the lock until the
        // trim failed, and nothing would have trimmed the rows once the lock went.
        trimmer.count_row(true);
        trimmer.count_row(true);
        EXPECT_EQ(trimmer.trims(), 0u);
    }
    trimmer.settle();
    EXPECT_EQ(trimmer.trims(), 1u);
    EXPECT_EQ(journal().refused.size(), kKeep);

    // Rows counted short of the next trim's step stay until it comes.
    write({"refused", "document"});
    trimmer.count_row(true);
    trimmer.count_row(false);
    trimmer.settle();
    EXPECT_EQ(journal().refused.size(), kKeep + 1);
    // Enough rows of other kinds make a trim by age, which leaves the refused rows alone.
    for (uint64_t i = 0; i < kTrimEveryRows - 2; ++i) {
        trimmer.count_row(false);
    }
    trimmer.settle();
    EXPECT_EQ(trimmer.trims(), 2u);
    EXPECT_EQ(journal().refused.size(), kKeep + 1);
    // The refused row that makes their step caps them.
    write({"refused"});
    trimmer.count_row(true);
    trimmer.settle();
    EXPECT_EQ(trimmer.trims(), 3u);
    EXPECT_EQ(journal().refused.size(), kKeep);
    EXPECT_EQ(journal().others.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(, JournalTrimmerTest, ::testing::ValuesIn(store_backends()),
                         store_backend_name);

}  // namespace
