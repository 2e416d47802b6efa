/*
 * Builds each admin page as one string: a page function turns its view into body markup, and
 * layout wraps that in the head, header and notices the PageChrome asks for. The functions keep no
 * state and fetch nothing from the store; they work from the views and records handed in. Text
 * becomes markup in the small helpers, which pass it through html_text, or by a direct html_text
 * call where a value is put in by hand. layout inserts the body as it stands, so that step has to
 * be finished before the body reaches it.
 */
#include "admin/admin_pages.h"

#include <algorithm>

#include "admin/hour_chart.h"
#include "admin/html.h"
#include "admin/submission_summary.h"

namespace {

// title is plain text and passes through html_text here, in both places it appears; body is
// finished markup and is inserted unchanged. A caller that converted the title itself would have
// it converted twice, and one that passed raw text in body would have it read as markup.
std::string layout(const PageChrome& chrome, const std::string& title, const std::string& body) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>" +
        html_text(title) +
        " - wom-service</title><link rel=\"stylesheet\" href=\"/style.css\"></head>\n<body>"
        "<header><span class=\"brand\">wom-service</span>";
    if (chrome.navigation) {
        page +=
            "<nav><a href=\"/\">Overview</a><a href=\"/submissions\">Submissions</a>"
            "<a href=\"/refused\">Refused requests</a></nav>";
    }
    if (chrome.logout) {
        page +=
            "<form class=\"logout\" method=\"post\" action=\"/logout\">"
            "<button type=\"submit\">Log out</button></form>";
    }
    page += "</header>\n";
    if (chrome.open_to_local_users) {
        page +=
            "<p class=\"notice\">These pages ask for no token: every user of this machine can "
            "read them. Start the service with --admin-token-file to close them.</p>\n";
    }
    page += "<main>\n<h1>" + html_text(title) + "</h1>\n" + body + "</main>\n</body></html>\n";
    return page;
}

// A stored time text ("2026-11-01T14:31:11Z") as people read it, the zone in the heading.
std::string shown_time(const std::string& stored) {
    // Only the exact stored shape is rewritten: the example above becomes "2026-11-01 14:31:11".
    // The length is tested first, so the indexed characters exist, and a text of another shape is
    // shown unchanged.
    if (stored.size() == 20 && stored[10] == 'T' && stored[19] == 'Z') {
        return stored.substr(0, 10) + " " + stored.substr(11, 8);
    }
    return stored;
}

// css goes into the tag as it is, so it must be a class name written in this code. text goes
// through html_text, which is why a cell that holds a link is put together by hand instead of with
// this function.
std::string cell(const std::string& text, const char* css = nullptr) {
    return std::string(css ? "<td class=\"" + std::string(css) + "\">" : "<td>") + html_text(text) +
           "</td>";
}

std::string submission_link(int64_t id, const std::string& text) {
    return "<a href=\"/submissions/" + std::to_string(id) + "\">" + html_text(text) + "</a>";
}

std::string list_link(const std::string& query, uint64_t page, const std::string& text) {
    std::string href = "/submissions?";
    if (!query.empty()) {
        // The query is encoded twice for two layers: url_component keeps its characters from being
        // read as URL syntax, and html_text below prepares the whole address, with its "&", for
        // the attribute. The query "ab" on page 2 gives "/submissions?q=ab&page=2" before that
        // last step.
        href += "q=" + url_component(query) + "&";
    }
    href += "page=" + std::to_string(page);
    return "<a href=\"" + html_text(href) + "\">" + html_text(text) + "</a>";
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        // The separator goes before an item once out holds something, so "a" and "b" give "a, b"
        // with nothing trailing.
        out += (out.empty() ? "" : ", ") + item;
    }
    return out;
}

std::string figure(const std::string& label, const std::string& value) {
    return "<div class=\"figure\"><span class=\"value\">" + html_text(value) +
           "</span><span class=\"label\">" + html_text(label) + "</span></div>";
}

std::string key_text(const KeyStatus& key) {
    std::string text = "Generation " + std::to_string(key.generation) + ", made " +
                       shown_time(key.made) + " UTC. ";
    // Zero means the set is not rotated; returning here also keeps the modulo below from dividing
    // by zero.
    if (key.rotate_after == 0) {
        return text + "It is kept for as long as the service runs.";
    }
    // The requests left run from rotate_after down to 1, never 0. With rotate_after 1000 and 2300
    // requests, 2300 % 1000 is 300 and 700 are left; at exactly 2000 a full 1000 are left.
    const uint64_t left = key.rotate_after - key.requests % key.rotate_after;
    return text + "A fresh set is made after every " + grouped_number(key.rotate_after) +
           " requests: the next in " + grouped_number(left) +
           (left == 1 ? " request." : " requests.");
}

}  // namespace

uint64_t last_page(uint64_t matches) {
    const uint64_t paged = std::min(matches, kAdminPagedRows);
    // Division rounded up, after the matches are capped at the paged rows. With 50 rows a page, 51
    // matches give 100 / 50 = 2 and 10001 are cut to 10000, giving 200. No matches give 49 / 50 =
    // 0, which max raises to 1, so there is always a first page.
    return std::max<uint64_t>(1, (paged + kAdminPageRows - 1) / kAdminPageRows);
}

std::string overview_page(const PageChrome& chrome, const OverviewView& view) {
    uint64_t in_chart = 0;
    // The chart is drawn before the figures are written because the call also fills in_chart, the
    // count shown as "in the last 48 hours". Its result is markup already and goes into the body
    // without html_text.
    const std::string chart = hour_chart_svg(view.hours, view.now, &in_chart);
    std::string body = "<section class=\"figures\">";
    body += figure("submissions stored", grouped_number(view.totals.submissions));
    body += figure("in the last 48 hours", grouped_number(in_chart));
    body += figure("users", grouped_number(view.totals.users));
    body += figure("sessions", grouped_number(view.totals.sessions));
    uint64_t refused = 0;
    for (const auto& [reason, count] : view.refused) {
        refused += count;
    }
    // The sum over all reasons is shown only when metrics are on; otherwise "not counted" stands
    // in its place, so that a missing count is not taken for zero refusals.
    body += figure("requests refused since the start",
                   view.metrics_on ? grouped_number(refused) : "not counted");
    body += figure("key generation", std::to_string(view.key.generation));
    body += "</section>\n";
    body += "<section><h2>Submissions per hour, last 48 hours (UTC)</h2>" + chart + "</section>\n";
    body += "<section><h2>Refused requests by reason</h2>";
    // Three cases are kept apart: refusals not counted, counted with none so far, and counted with
    // some. The table is built only in the last, where a nonzero sum means at least one reason has
    // a row.
    if (!view.metrics_on) {
        body +=
            "<p>The service runs with --metrics off, so refusals are not counted; the "
            "<a href=\"/refused\">journal</a> still holds them.</p>";
    } else if (refused == 0) {
        body += "<p>None since the service started at " + html_text(shown_time(view.started)) +
                " UTC.</p>";
    } else {
        body += "<p>Since the service started at " + html_text(shown_time(view.started)) +
                " UTC.</p><table><thead><tr><th>Reason</th><th class=\"number\">Requests</th>"
                "</tr></thead><tbody>";
        for (const auto& [reason, count] : view.refused) {
            // Reasons that have not occurred may be in the list with a count of zero; they get no
            // row.
            if (count != 0) {
                body += "<tr>" + cell(reason) + cell(grouped_number(count), "number") + "</tr>";
            }
        }
        body += "</tbody></table>";
    }
    body += "</section>\n<section><h2>Key set</h2><p>" + html_text(key_text(view.key)) +
            "</p></section>\n";
    return layout(chrome, "Overview", body);
}

std::string submissions_page(const PageChrome& chrome, const ListView& view) {
    std::string body =
        "<form class=\"search\" method=\"get\" action=\"/submissions\">"
        "<label for=\"q\">Submit ident or user ident</label>"
        "<input id=\"q\" name=\"q\" type=\"search\" maxlength=\"" +
        std::to_string(kAdminSearchBytes) + "\" value=\"" + html_text(view.query) +
        "\"><button type=\"submit\">Search</button></form>\n";
    // The count stops at kAdminPagedRows + 1, so a value above the limit says only that there are
    // more. 10001 is therefore worded "More than" the limit, while exactly 10000 is shown as an
    // exact count.
    const bool capped = view.matches > kAdminPagedRows;
    const std::string count =
        capped ? "More than " + grouped_number(kAdminPagedRows) : grouped_number(view.matches);
    const std::string noun = view.matches == 1 ? " submission" : " submissions";
    body += "<p class=\"count\">" + html_text(count + noun) +
            (view.query.empty() ? std::string()
                                : " with the submit ident or user ident \u201C" +
                                      html_text(view.query) + "\u201D") +
            ".</p>\n";
    // With no rows the page ends here, without table or page links. An empty query and a search
    // get different texts, since a search may have found nothing because only part of an ident was
    // typed.
    if (view.rows.empty()) {
        body += view.query.empty() ? "<p>Nothing is stored yet.</p>\n"
                                   : "<p>Nothing matches. The search takes a whole ident.</p>\n";
        return layout(chrome, "Submissions", body);
    }
    body +=
        "<table class=\"submissions\"><thead><tr><th class=\"number\">Id</th><th>Received "
        "(UTC)</th>"
        "<th>Submit ident</th><th>User</th><th class=\"number\">Bytes</th>"
        "<th class=\"number\">Fingerprints</th><th>Generators</th></tr></thead><tbody>\n";
    for (const SubmissionRecord& s : view.rows) {
        // Each row's payload is summarized anew for the page. The list uses only the fingerprints
        // and generators; the document text, which the single submission's page shows, is not used
        // here.
        const SubmissionSummary summary = summarize_submission(s.payload, false);
        // An empty submit ident is shown as "(none)" so that its link still has text to click. A
        // payload that could not be parsed gets "-" for its fingerprints, which keeps it distinct
        // from a parsed document that holds 0.
        body +=
            "<tr><td class=\"number\">" + submission_link(s.id, std::to_string(s.id)) + "</td>" +
            cell(shown_time(s.received)) + "<td>" +
            submission_link(s.id, s.submit_ident.empty() ? "(none)" : s.submit_ident) + "</td>" +
            cell(s.user_ident, "ident") + cell(grouped_number(s.payload.size()), "number") +
            cell(summary.parsed ? std::to_string(summary.fingerprints.size()) : "-", "number") +
            cell(summary.parsed ? joined(summary.generators) : "not an XML document") + "</tr>\n";
    }
    body += "</tbody></table>\n";
    // The page number in the view decides which links appear. With 120 matches there are 3 pages:
    // page 1 has only "Older", page 2 has both and page 3 only "Newer".
    const uint64_t last = last_page(view.matches);
    body += "<nav class=\"pages\">";
    if (view.page > 1) {
        body += list_link(view.query, view.page - 1, "\u2190 Newer");
    }
    body += "<span>Page " + std::to_string(view.page) + " of " + std::to_string(last) + "</span>";
    if (view.page < last) {
        body += list_link(view.query, view.page + 1, "Older \u2192");
    }
    body += "</nav>\n";
    // The note appears only where paging stops short of the stored matches: on the last page of a
    // capped list, page 200 with the present limits.
    if (capped && view.page == last) {
        body += "<p class=\"note\">Only the newest " + grouped_number(kAdminPagedRows) +
                " are paged here: search for an ident, or take everything with wom-service "
                "export.</p>\n";
    }
    return layout(chrome, "Submissions", body);
}

std::string submission_page(const PageChrome& chrome, const SubmissionRecord& s) {
    const SubmissionSummary summary = summarize_submission(s.payload, true);
    // The labels and values are plain text; the loop below passes both through html_text. A field
    // that is empty in the record still gets its row, with an empty value.
    const std::pair<const char*, std::string> fields[] = {
        {"Received (UTC)", shown_time(s.received)},
        {"Submit ident", s.submit_ident},
        {"User", s.user_ident},
        {"Client", s.client_ident},
        {"Session", s.session_id},
        {"Request ident", s.request_ident},
        {"Data type", s.data_type},
        {"Subtype", s.subtype},
        {"Encoding", s.encoding},
        {"Payload", grouped_number(s.payload.size()) + " bytes"},
    };
    std::string body = "<dl class=\"fields\">";
    for (const auto& [label, value] : fields) {
        body += "<dt>" + html_text(label) + "</dt><dd>" + html_text(value) + "</dd>";
    }
    body += "</dl>\n<h2>Fingerprints</h2>\n";
    // An unparsed payload and a parsed document without fingerprints are told apart, as both would
    // otherwise look like an empty table. In either case the text of the submission still follows
    // below.
    if (!summary.parsed) {
        body += "<p>The payload is not an XML document; it is shown below as it was stored.</p>";
    } else if (summary.fingerprints.empty()) {
        body += "<p>The document holds no FINGERPRINT element.</p>";
    } else {
        body +=
            "<table><thead><tr><th class=\"number\">#</th><th>Generator</th><th>Track</th>"
            "<th>Attributes</th><th class=\"number\">Data bytes</th></tr></thead><tbody>\n";
        size_t number = 0;
        for (const FingerprintSummary& fingerprint : summary.fingerprints) {
            std::string attributes;
            for (const auto& [name, value] : fingerprint.attributes) {
                // The pairs are gathered as plain text, such as a="1" b="2", and converted once as
                // a whole by cell. Using html_text here as well would convert them twice.
                attributes += (attributes.empty() ? "" : " ") + name + "=\"" + value + "\"";
            }
            body += "<tr>" + cell(std::to_string(++number), "number") +
                    cell(fingerprint.generator) + cell(fingerprint.track) +
                    cell(attributes, "ident") +
                    cell(grouped_number(fingerprint.text_bytes), "number") + "</tr>\n";
        }
        body += "</tbody></table>\n";
    }
    // Heading and content switch together on parsed: the root element's name with the document's
    // text, or "Payload" with the stored bytes. Both contents go through html_text, so markup in a
    // submission is displayed and not interpreted.
    body += "<h2>" + html_text(summary.parsed ? summary.root + " document" : "Payload") +
            "</h2>\n<pre class=\"document\">" +
            html_text(summary.parsed ? summary.document : s.payload) + "</pre>\n";
    return layout(chrome, "Submission " + std::to_string(s.id), body);
}

std::string refused_page(const PageChrome& chrome, const RefusedView& view) {
    std::string body =
        "<p>The journal's newest rows of requests the service refused (it keeps the newest of "
        "them only; see --journal-refused-rows).</p>\n";
    if (view.rows.empty()) {
        body += "<p>None is kept.</p>\n";
        return layout(chrome, "Refused requests", body);
    }
    body +=
        "<table class=\"refused\"><thead><tr><th>Received (UTC)</th><th>Kind</th>"
        "<th>What happened</th>"
        "</tr></thead><tbody>\n";
    for (const ExchangeRecord& row : view.rows) {
        body += "<tr>" + cell(shown_time(row.received)) + cell(row.kind) +
                cell(row.detail, "ident") + "</tr>\n";
    }
    body += "</tbody></table>\n";
    if (view.more) {
        // Rows come newest first, so the last one has the oldest id shown, and the link hands that
        // id on as the point to continue from. The early return for an empty list guarantees that
        // back() has a row to refer to.
        body += "<nav class=\"pages\"><a href=\"/refused?before=" +
                std::to_string(view.rows.back().id) + "\">Older \u2192</a></nav>\n";
    }
    return layout(chrome, "Refused requests", body);
}

std::string login_page(const std::string& message) {
    std::string body;
    if (!message.empty()) {
        body += "<p class=\"error\" role=\"alert\">" + html_text(message) + "</p>\n";
    }
    body +=
        "<form class=\"login\" method=\"post\" action=\"/login\">"
        "<label for=\"token\">Admin token</label>"
        "<input id=\"token\" name=\"token\" type=\"password\" autocomplete=\"current-password\" "
        "required autofocus><button type=\"submit\">Log in</button></form>\n"
        "<p class=\"note\">The token is the one the service's --admin-token-file holds.</p>\n";
    // This page takes no chrome from the caller. The defaults leave the log-out button and the
    // open-pages notice off, and only the navigation, on by default, has to be cleared.
    PageChrome chrome;
    chrome.navigation = false;
    return layout(chrome, "Log in", body);
}

std::string message_page(const PageChrome& chrome, const std::string& title,
                         const std::string& message) {
    // The message is converted here because it becomes part of the body; the title is handed over
    // raw because layout converts it.
    return layout(chrome, title, "<p>" + html_text(message) + "</p>\n");
}
