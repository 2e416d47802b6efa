// The HTTP side: the service's front (http_front.h) over cpp-httplib's request handling, which
// hands every POST to the protocol side and logs one line per request to standard error, the
// health routes, and an orderly stop on SIGINT or SIGTERM.
#pragma once

#include <string>

#include "options.h"

// Serves until stopped. Prints "listening on ADDRESS:PORT" on stdout once bound. 0 after an
// orderly stop, 2 when the PostgreSQL database --db names cannot be reached (no server answers
// there, say), 1 when it cannot start for another reason.
int run_service(const ServiceOptions& options);

inline constexpr const char* kServicePath = "/vrsp/1.0";
