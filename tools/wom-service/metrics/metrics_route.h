// GET /metrics on the service's listener. It is answered from the counters alone: it never
// enters the protocol side or the store, so it writes no journal row and moves no key
// rotation.
#pragma once

#include <httplib.h>

#include <functional>

#include "metrics/service_metrics.h"

inline constexpr const char* kMetricsPath = "/metrics";
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

void add_metrics_route(httplib::Server& server, ServiceMetrics& metrics,
                       std::function<LiveReadings()> read_live);
/* Serves the metrics of metrics at kMetricsPath, with what read_live gives at each reading;
   both must outlive the server. Each reading counts itself as a request of kind "metrics"
   once it is made, so a reading shows the ones before it. */
