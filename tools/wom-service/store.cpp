#include "store.h"

#include <ctime>

#include "sqlite_store.h"

std::string store_timestamp() {
    return store_timestamp_at(static_cast<int64_t>(std::time(nullptr)));
}

std::string store_timestamp_at(int64_t seconds) {
    std::time_t now = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::unique_ptr<Store> Store::open(const StoreSettings& settings, std::string* error) {
    return SqliteStore::open(settings, error);
}

StoreStatus Store::add_user(UserRecord* user) {
    return run([user](StoreTransaction& store) { return store.add_user(user); });
}

StoreStatus Store::find_user(const std::string& ident, std::optional<UserRecord>* user) {
    return read([&](StoreReader& store) { return store.find_user(ident, user); });
}

StoreStatus Store::find_session(const std::string& id, std::optional<SessionRecord>* session) {
    return read([&](StoreReader& store) { return store.find_session(id, session); });
}

StoreStatus Store::trim_exchanges(uint32_t keep_refused, uint32_t days) {
    return run([=](StoreTransaction& store) { return store.trim_exchanges(keep_refused, days); });
}

namespace {

// Reads every row page by page through fetch (one read of the store per page) and hands each to
// visit between the reads, so neither the store nor memory holds more than a page.
template <typename Record>
StoreStatus each_row(Store& store,
                     StoreStatus (StoreReader::*fetch)(int64_t, uint32_t, std::vector<Record>*),
                     const std::function<void(const Record&)>& visit) {
    std::vector<Record> page;
    int64_t after = 0;
    for (;;) {
        page.clear();
        StoreStatus status = store.read(
            [&](StoreReader& reader) { return (reader.*fetch)(after, kStorePageRows, &page); });
        if (!status.ok) {
            return status;
        }
        for (const Record& record : page) {
            visit(record);
        }
        if (page.size() < kStorePageRows) {
            return {};
        }
        after = page.back().id;
    }
}

}  // namespace

StoreStatus Store::each_submission(const std::function<void(const SubmissionRecord&)>& visit) {
    return each_row(*this, &StoreReader::submissions_after, visit);
}

StoreStatus Store::each_exchange(const std::function<void(const ExchangeRecord&)>& visit) {
    return each_row(*this, &StoreReader::exchanges_after, visit);
}
