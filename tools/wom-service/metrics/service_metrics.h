// The service's metrics: what every request, command and transaction adds up to, counted on
// the request path without a lock, and read out at GET /metrics together with what the
// connection queue, the store and the key set report of themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "answer_facts.h"
#include "metrics/metric_types.h"
#include "store.h"

// The kinds of request counted: the journal's kinds of exchange, then the metrics' own
// requests, then anything that never reached the protocol (another path, a broken request).
inline constexpr std::array<const char*, 7> kRequestKinds = {
    "key", "document", "envelope", "error-form", "refused", "metrics", "other"};
inline constexpr const char* kRequestKindMetrics = "metrics";
inline constexpr const char* kRequestKindOther = "other";

// What the metrics read from the parts that keep it themselves, at the moment they are read.
struct LiveReadings {
    uint64_t connections_open = 0;    // connections being served now
    uint64_t connections_queued = 0;  // accepted, waiting for a free thread
    uint64_t key_generation = 0;
    StoreStats store;
};

class ServiceMetrics {
  public:
    ServiceMetrics();
    ServiceMetrics(const ServiceMetrics&) = delete;
    ServiceMetrics& operator=(const ServiceMetrics&) = delete;

    void count(const AnswerFacts& facts, int status, double seconds);
    /* One request answered with HTTP status after seconds (negative: not timed): by its kind
       (an unknown or empty kind counts as "other") and status, its refusal when it has one, its
       commands and its store time when it carried out a document. Safe from any thread. */
    void count_admin(int status);
    /* One request to the admin listener answered with status. */

    uint64_t refused(Refusal refusal) const;
    /* Requests refused for that reason since the start. */
    int64_t started() const { return started_; }
    /* When the service started, in seconds since 1970. */

    std::string render(const LiveReadings& live) const;
    /* Every metric in the text exposition format. */

  private:
    // Status codes 100 to 599 by their own slot; anything else in slot 0.
    static constexpr size_t kStatusSlots = 500;
    static size_t status_slot(int status);

    int64_t started_;
    std::array<std::array<Counter, kStatusSlots>, kRequestKinds.size()> requests_;
    std::array<DurationHistogram, kRequestKinds.size()> request_seconds_;
    std::array<Counter, static_cast<size_t>(Refusal::kCount)> refused_;
    std::array<std::array<Counter, kTalliedCodeSlots>, kTalliedCommandSlots> commands_;
    Counter registrations_;
    Counter submissions_stored_;
    DurationHistogram commit_seconds_;
    std::array<Counter, kStatusSlots> admin_requests_;
};
