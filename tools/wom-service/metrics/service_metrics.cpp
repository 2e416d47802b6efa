/*
 * Adds up what each answered request reports and writes all of it out as one text. count() takes
 * the facts of one answer and spreads them over arrays of atomic counters, indexed by kind,
 * status, refusal, command and code; count_admin() does the same for the admin listener. render()
 * walks those arrays, turns slots back into label texts, and adds the live readings its caller
 * supplies. No lock is taken, so counting may go on while a reading is made.
 */
#include "metrics/service_metrics.h"

#include <ctime>

namespace {

size_t kind_slot(const std::string& kind) {
    // A linear search over seven short names. An unknown or empty kind falls through to the last
    // slot, so "other" has to stay last in kRequestKinds.
    for (size_t i = 0; i < kRequestKinds.size(); ++i) {
        if (kind == kRequestKinds[i]) {
            return i;
        }
    }
    return kRequestKinds.size() - 1;
}

}  // namespace

ServiceMetrics::ServiceMetrics() : started_(static_cast<int64_t>(std::time(nullptr))) {}

size_t ServiceMetrics::status_slot(int status) {
    // 200 goes to slot 100 and 404 to slot 304; a status such as 0 or 700 goes to slot 0, so the
    // index stays inside the array whatever is passed in.
    return status >= 100 && status < 600 ? static_cast<size_t>(status - 100) : 0;
}

void ServiceMetrics::count(const AnswerFacts& facts, int status, double seconds) {
    const size_t kind = kind_slot(facts.kind);
    requests_[kind][status_slot(status)].add();
    // An untimed request is still counted above but leaves the histogram alone; recorded as 0, it
    // would pull the durations down.
    if (seconds >= 0) {
        request_seconds_[kind].observe(seconds);
    }
    if (facts.refusal != Refusal::kNone) {
        refused_[static_cast<size_t>(facts.refusal)].add();
    }
    // A negative store time means no commit was timed for this answer, so nothing is observed.
    if (facts.store_seconds >= 0) {
        commit_seconds_.observe(facts.store_seconds);
    }
    const CommandTally& tally = facts.commands;
    if (tally.registrations != 0) {
        registrations_.add(tally.registrations);
    }
    if (tally.submissions_stored != 0) {
        submissions_stored_.add(tally.submissions_stored);
    }
    // Most requests touch few of these pairs; skipping the zeros spares an atomic write for each
    // of the others.
    for (size_t command = 0; command < kTalliedCommandSlots; ++command) {
        for (size_t code = 0; code < kTalliedCodeSlots; ++code) {
            if (tally.answered[command][code] != 0) {
                commands_[command][code].add(tally.answered[command][code]);
            }
        }
    }
}

void ServiceMetrics::count_admin(int status) {
    admin_requests_[status_slot(status)].add();
}

uint64_t ServiceMetrics::refused(Refusal refusal) const {
    // A value past the array gives 0 rather than a read outside it.
    const auto slot = static_cast<size_t>(refusal);
    return slot < refused_.size() ? refused_[slot].value() : 0;
}

namespace {

std::string status_text(size_t slot) {
    // Undoes status_slot(): slot 100 gives "200".
    return slot == 0 ? "other" : std::to_string(slot + 100);
}

}  // namespace

// The counters are loaded one after another, not as one snapshot. A request counted in the middle
// may show in a later family and not in an earlier one; the next reading has it in both.
std::string ServiceMetrics::render(const LiveReadings& live) const {
    MetricsText out;
    out.family("wom_requests_total", "counter",
               "HTTP requests answered on the service's listener, by kind of exchange and status.");
    for (size_t kind = 0; kind < kRequestKinds.size(); ++kind) {
        for (size_t slot = 0; slot < kStatusSlots; ++slot) {
            // Only the pairs that happened: the statuses are many, most never seen.
            if (const uint64_t value = requests_[kind][slot].value()) {
                out.sample("wom_requests_total",
                           {{"kind", kRequestKinds[kind]}, {"code", status_text(slot)}}, value);
            }
        }
    }
    out.family("wom_request_duration_seconds", "histogram",
               "Time from a request's headers to its answer being made, by kind of exchange.");
    // Unlike the pairs above, every kind gets its histogram even with no observations, so these
    // series exist from the first reading on.
    for (size_t kind = 0; kind < kRequestKinds.size(); ++kind) {
        out.histogram("wom_request_duration_seconds", {{"kind", kRequestKinds[kind]}},
                      request_seconds_[kind]);
    }
    out.family("wom_refused_requests_total", "counter", "Requests refused as a whole, by reason.");
    // Each reason is written, zeros included; slot 0 is left out.
    for (size_t reason = 1; reason < refused_.size(); ++reason) {
        out.sample("wom_refused_requests_total",
                   {{"reason", refusal_name(static_cast<Refusal>(reason))}},
                   refused_[reason].value());
    }
    out.family("wom_commands_total", "counter",
               "Commands of committed request documents, by command and answer code.");
    for (size_t command = 0; command < kTalliedCommandSlots; ++command) {
        for (size_t code = 0; code < kTalliedCodeSlots; ++code) {
            const uint64_t value = commands_[command][code].value();
            if (value == 0) {
                continue;
            }
            // A slot past the end of the name table collects what has no name of its own and is
            // labelled "other"; the codes below follow the same rule.
            const std::string name =
                command < kTalliedCommands.size() ? kTalliedCommands[command] : "other";
            const std::string code_text =
                code < kTalliedCodes.size() ? std::to_string(kTalliedCodes[code]) : "other";
            out.sample("wom_commands_total", {{"command", name}, {"code", code_text}}, value);
        }
    }
    out.family("wom_submissions_stored_total", "counter", "Submissions stored and committed.");
    out.sample("wom_submissions_stored_total", {}, submissions_stored_.value());
    out.family("wom_registrations_total", "counter", "Users registered and committed.");
    out.sample("wom_registrations_total", {}, registrations_.value());
    out.family("wom_store_commit_duration_seconds", "histogram",
               "Time from a document's work being handed to the store to its transaction being "
               "committed (or undone).");
    out.histogram("wom_store_commit_duration_seconds", {}, commit_seconds_);
    out.family("wom_store_commits_total", "counter", "Transactions the store committed.");
    // The live.store values and the connection and key readings come from the caller, taken for
    // this one reading; the counters of this class play no part in them.
    out.sample("wom_store_commits_total", {}, live.store.commits);
    out.family("wom_store_works_committed_total", "counter",
               "Works those transactions carried (several documents share one commit).");
    out.sample("wom_store_works_committed_total", {}, live.store.works_committed);
    out.family("wom_store_works_under_way", "gauge", "Works handed to the store, not yet done.");
    out.sample("wom_store_works_under_way", {}, live.store.works_under_way);
    out.family("wom_store_pool_waits_total", "counter",
               "Works that waited for a free database connection.");
    out.sample("wom_store_pool_waits_total", {}, live.store.pool_waits);
    out.family("wom_connections_open", "gauge", "Connections being served.");
    out.sample("wom_connections_open", {}, live.connections_open);
    out.family("wom_connections_queued", "gauge",
               "Connections accepted and waiting for a free thread.");
    out.sample("wom_connections_queued", {}, live.connections_queued);
    out.family("wom_key_generation", "gauge",
               "The generation of the key set requests are answered with.");
    out.sample("wom_key_generation", {}, live.key_generation);
    out.family("wom_admin_requests_total", "counter",
               "Requests to the admin listener, by status (401: refused for want of the token).");
    for (size_t slot = 0; slot < kStatusSlots; ++slot) {
        // As with the requests, a status that has not occurred writes no line.
        if (const uint64_t value = admin_requests_[slot].value()) {
            out.sample("wom_admin_requests_total", {{"code", status_text(slot)}}, value);
        }
    }
    out.family("wom_start_time_seconds", "gauge", "When the service started, since 1970.");
    // sample() takes uint64_t or double, and an int64_t converts to either, so the call would be
    // ambiguous without the cast.
    out.sample("wom_start_time_seconds", {}, static_cast<uint64_t>(started_));
    return out.text();
}
