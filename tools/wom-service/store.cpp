#include "store.h"

#include <libpq-fe.h>

#include <ctime>

#include "pg_store.h"
#include "sqlite_store.h"

std::string store_timestamp() {
    return store_timestamp_at(static_cast<int64_t>(std::time(nullptr)));
}

// Fixed-width fields, largest unit first, let SQL compare times as plain text. For example, 86400
// gives "1970-01-02T00:00:00Z", 20 characters and a terminator, well within the buffer.
std::string store_timestamp_at(int64_t seconds) {
    std::time_t now = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

bool store_kind_of(const std::string& db, StoreKind* kind, std::string* error) {
    const size_t scheme_end = db.find("://");
    if (scheme_end == std::string::npos) {
        *kind = StoreKind::kSqlite;
        return true;
    }
    const std::string scheme = db.substr(0, scheme_end);
    if (scheme != "postgresql" && scheme != "postgres") {
        *error = "--db: unknown scheme \"" + scheme + "\" (a SQLite file, or a postgresql:// URI)";
        return false;
    }
    char* message = nullptr;
    PQconninfoOption* options = PQconninfoParse(db.c_str(), &message);
    if (!options) {
        // The URI itself is not repeated: it may hold what must not be shown.
        std::string why = message ? message : "out of memory";
        while (!why.empty() && why.back() == '\n') {
            why.pop_back();
        }
        *error = "--db: not a PostgreSQL URI libpq can read: " + why;
        PQfreemem(message);
        return false;
    }
    bool password = false;
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        if (std::string(option->keyword) == "password" && option->val && *option->val) {
            password = true;
        }
    }
    PQconninfoFree(options);
    if (password) {
        *error =
            "--db: the URI carries a password, which every user of the machine could read on the "
            "command line; give it through a password file (~/.pgpass or PGPASSFILE) instead";
        return false;
    }
    *kind = StoreKind::kPostgres;
    return true;
}

std::unique_ptr<Store> Store::open(const StoreSettings& settings, std::string* error) {
    StoreKind kind = StoreKind::kSqlite;
    if (!store_kind_of(settings.db, &kind, error)) {
        return nullptr;
    }
    if (kind == StoreKind::kPostgres) {
        return PgStore::open(settings, error);
    }
    return SqliteStore::open(settings, error);
}

void Store::run_later(StoreWork work) {
    // Nobody waits for the outcome; a failure costs what the work wrote, as run_later promises.
    (void)run(work);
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

StoreStatus Store::newest_key_generations(uint32_t limit,
                                          std::vector<KeyGenerationRecord>* newest_first) {
    return read([&](StoreReader& store) {
        // Read again from the start when the read is carried out again.
        newest_first->clear();
        return store.newest_key_generations(limit, newest_first);
    });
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
