// Carrying out the commands of one request document: REGISTER makes a user, HELLO checks who
// is talking and hands out or keeps a session, SUBMIT stores its DATA. Every REQUEST gets a
// RESPONSE with its IDENT, in document order.
#pragma once

#include <cstddef>
#include <string>

#include "answer_facts.h"
#include "options.h"
#include "store.h"
#include "xml/xml_tree.h"

// Room for the commands a document's summary names one by one; the rest are only counted.
inline constexpr size_t kSummaryCommandRoom = 240;

// The RESPONSES document for a REQUESTS root (owned by the caller, uXMLReleaseElement), or
// null when memory runs out. Each command that uses the store is one command of store's
// transaction: a command whose store calls fail is undone alone and answered with
// kAnswerStoreFailure. A SUBMIT that would take its user, or client (the sender's address;
// empty: not known), past options.max_stored_per_hour payload bytes this hour is refused with
// kAnswerRefused, SCOPE COMMAND, and stores nothing. summary receives "CMD=CODE" for each
// command, for the log and the journal, as far as kSummaryCommandRoom allows, then
// "(+N more)"; *tally (when not null) starts afresh and counts every command answered, the
// users registered and the submissions stored.
uXMLElement* answer_request_document(const uXMLElement* requests, StoreTransaction& store,
                                     const ServiceOptions& options, const std::string& client,
                                     std::string* summary, CommandTally* tally = nullptr);

// An ERROR document holding code.
uXMLElement* make_error_form(uint32_t code);

// count random bytes as upper-case hex; empty when the random source fails.
std::string random_hex(uint32_t count);
