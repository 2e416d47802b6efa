// The PostgreSQL store's schema, one migration per version, recorded in a schema_version table.
// Migrations run in one transaction under an advisory lock, so several service processes may
// start against the same database at once: the first brings it up to date, the others wait for
// it and then find nothing to do.
#pragma once

#include <string>

#include "pg_connection.h"

WOM_WUR bool pg_migrate(PgConnection& connection, std::string* error);
/* Brings the database behind connection (open, outside a transaction) to the store's schema
   version. False with *error (one line) when it cannot, or when the database holds a later
   version than this service knows: nothing is changed then. */
