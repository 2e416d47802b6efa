// The admin pages as HTML, made from what the store and the service report: plain server-
// rendered pages with one stylesheet and no script. Every value that comes from outside the
// page's own words passes through html_text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "protocol_service.h"
#include "store.h"

// Rows one page of the submissions list shows, how many of the newest matches the list pages
// through at most (the store's walk is bounded by it), and rows of the refused journal.
inline constexpr uint32_t kAdminPageRows = 50;
inline constexpr uint64_t kAdminPagedRows = 10000;
inline constexpr uint32_t kRefusedPageRows = 100;
// The longest search text taken.
inline constexpr size_t kAdminSearchBytes = 200;

// What every page around its content shows: the navigation, and a log-out button when the
// person came in through the login form.
struct PageChrome {
    bool navigation = true;
    bool logout = false;
    bool open_to_local_users = false;  // no token is asked for: say so on every page
};

struct OverviewView {
    StoreTotals totals;
    std::vector<HourCount> hours;  // since chart_since(now)
    int64_t now = 0;
    bool metrics_on = false;
    std::vector<std::pair<std::string, uint64_t>> refused;  // by reason since the start
    std::string started;                                    // when the service started
    KeyStatus key;
};

struct ListView {
    std::string query;     // as searched for; empty: every submission
    uint64_t page = 1;     // 1 for the newest
    uint64_t matches = 0;  // counted up to kAdminPagedRows + 1
    std::vector<SubmissionRecord> rows;
};

struct RefusedView {
    std::vector<ExchangeRecord> rows;  // newest first
    bool more = false;                 // older rows exist past the last
};

std::string overview_page(const PageChrome& chrome, const OverviewView& view);
/* The overview: the totals, the chart of the last 48 hours, refusals by reason, the key set. */
std::string submissions_page(const PageChrome& chrome, const ListView& view);
/* The search form, how many match, one page of view.rows and the links to its neighbours. */
std::string submission_page(const PageChrome& chrome, const SubmissionRecord& submission);
/* One submission: its fields, its fingerprints and its document indented (the payload as it
   was stored when it is not XML). */
std::string refused_page(const PageChrome& chrome, const RefusedView& view);
/* The refused requests' journal rows, with a link to older ones when view.more. */
std::string login_page(const std::string& message);
/* The login form, with message (a refusal, or empty) above it; no navigation and no data. */
std::string message_page(const PageChrome& chrome, const std::string& title,
                         const std::string& message);
/* A page that says one thing: a missing page, a bad request, a store failure. */

uint64_t last_page(uint64_t matches);
/* The number of the last list page for that many matches (counted as ListView does): 1 for
   none, and no further than the paged rows reach. */

extern const char kAdminStylesheet[];
/* The one stylesheet every page links, served at /style.css. */
