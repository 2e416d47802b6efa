/*
 * Registers the metrics page, which renders the counters together with fresh live readings and
 * then counts and times its own request.
 */
#include "metrics/metrics_route.h"

#include <chrono>
#include <utility>

void add_metrics_route(httplib::Server& server, ServiceMetrics& metrics,
                       std::function<LiveReadings()> read_live) {
    // metrics is held by reference, read_live by value inside the handler.
    server.Get(kMetricsPath, [&metrics, read_live = std::move(read_live)](
                                 const httplib::Request&, httplib::Response& response) {
        // The steady clock is not moved by changes to the system time.
        const auto started = std::chrono::steady_clock::now();
        response.set_content(metrics.render(read_live()), kMetricsContentType);
        response.set_header("Cache-Control", "no-store");
        AnswerFacts facts;
        facts.kind = kRequestKindMetrics;
        metrics.count(
            facts, 200,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    });
}
