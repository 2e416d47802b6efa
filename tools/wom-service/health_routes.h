// GET /healthz (the process answers) and GET /readyz (it is fit for traffic: not stopping, the
// database answers and a key set is loaded), for a proxy's checks and an operator's. Neither
// writes a journal row or a log line: a proxy asks every second or so.
#pragma once

#include <httplib.h>

#include <functional>

#include "protocol_service.h"
#include "store.h"

inline constexpr const char* kHealthPath = "/healthz";
inline constexpr const char* kReadyPath = "/readyz";

// stopping says whether the service is on its way out; store and service must outlive server.
void add_health_routes(httplib::Server& server, Store& store, ProtocolService& service,
                       std::function<bool()> stopping);
