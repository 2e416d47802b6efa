// The store backends the service's store, request-handling and end-to-end suites run over,
// and what those tests do to a backend's database from outside the store: run SQL on it, hold
// its write lock, make one payload bring a whole transaction down.
//
// A suite runs over every backend with
//   INSTANTIATE_TEST_SUITE_P(, Suite, ::testing::ValuesIn(store_backends()), store_backend_name);
// so a backend is added to all of them in store_backends() alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

// The database's write lock taken from outside, held until the object goes.
class WriteHold {
  public:
    virtual ~WriteHold() = default;
};

class StoreBackend {
  public:
    virtual ~StoreBackend() = default;

    virtual const char* name() const = 0;
    /* The backend's name in the tests' names. */
    virtual std::string fresh_db(const TempDir& dir) const = 0;
    /* The --db text of a database of its own for one test, empty (the store makes its schema),
       living under dir where it is a file. */
    virtual bool commits_together() const = 0;
    /* Whether works that wait together share one transaction (group commit). */
    virtual bool execute(const std::string& db, const std::string& sql) const = 0;
    /* Runs sql on db from a connection of the test's own; false, with a test failure saying
       why, when it fails. */
    virtual int64_t count(const std::string& db, const std::string& sql) const = 0;
    /* The first column of the first row sql gives, as a number; -1 with a test failure when
       the query fails. */
    virtual bool doom_payload(const std::string& db, const std::string& payload,
                              const std::string& message) const = 0;
    /* From now on, storing a submission whose payload is payload brings its whole transaction
       down with an error that says message: as a database does when it rolls a transaction
       back under its works, not one failed statement. */
    virtual std::unique_ptr<WriteHold> hold_writes(const std::string& db) const = 0;
    /* Takes db's write lock, so every transaction the store begins waits; null with a test
       failure when it cannot be taken. */
};

std::string make_key_file(const TempDir& dir);
/* A fresh key file for --key-file (which a PostgreSQL database needs) in dir: its path, or
   empty with a test failure. */

const std::vector<const StoreBackend*>& store_backends();
/* Every backend the suites run over; static, as are the backends. */

const StoreBackend& sqlite_backend();
/* The embedded backend, for what only it does. */

std::string store_backend_name(const ::testing::TestParamInfo<const StoreBackend*>& info);
/* The name gtest gives a suite's case for a backend: the backend's name. */

void PrintTo(const StoreBackend* backend, std::ostream* out);
/* A backend as gtest prints a parameter: by name, so test names stay the same from run to
   run. */
