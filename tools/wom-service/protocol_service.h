// The service's side of the protocol for each request: the key request, the body
// opened under the service's own keys, the request document carried out, and the answer
// compressed and enciphered for the key the client announced. Requests it cannot read get an
// error envelope, an ERROR document or a plain HTTP refusal, never silence.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "journal_trimmer.h"
#include "key_ring.h"
#include "keys.h"
#include "options.h"
#include "plain_budget.h"
#include "protocol/qvzip.h"
#include "store.h"
#include "wire.h"
#include "xml/xml_tree_holder.h"

// The journal's kinds of exchange. Every kind but a key request and a carried-out document is
// a refused request, whose rows the journal keeps only so many of.
inline constexpr const char* kKindKey = "key";
inline constexpr const char* kKindDocument = "document";
inline constexpr const char* kKindRefused = "refused";
inline constexpr const char* kKindEnvelope = "envelope";
inline constexpr const char* kKindErrorForm = "error-form";

// The longest summary one exchange leaves in the journal and the log.
inline constexpr size_t kServiceSummaryLimit = 400;

// The key set requests are answered with, for the operator.
struct KeyStatus {
    uint64_t generation = 0;    // 1 for the first set, one more at each rotation
    std::string made;           // when it was made, as a time text
    uint32_t rotate_after = 0;  // --rotate-key-after: 0 when requests do not rotate it
    uint64_t requests = 0;      // protocol requests handled so far (rotation counts these)
};

class ProtocolService {
  public:
    WOM_WUR static std::unique_ptr<ProtocolService> create(const ServiceOptions& options,
                                                           Store& store, std::string* error);
    /* A service answering with options over store (both must outlive it): the journal trimmed
       to its bounds (and kept there by a thread of its own, journal_trimmer.h) and the key set
       read from the store (its first generation made when there is none), sealed with the key
       file options name (key_seal.h). Null with *error set when the key file or the key set
       cannot be had. */
    ~ProtocolService();
    ProtocolService(const ProtocolService&) = delete;
    ProtocolService& operator=(const ProtocolService&) = delete;

    // Safe from several threads, which open, parse, encode and encipher side by side, holding
    // no lock of the store's: the store is entered only to carry out a document and to write
    // a journal row. A document's commands and its journal row are one transaction, committed
    // before the answer is made, so an answered submission is stored (any other request's row
    // goes with the store's next transaction, unawaited); a document that cannot
    // be committed is answered 500 with the store's reason, nothing of it stored. The answer's
    // summary is cut to kServiceSummaryLimit and written to the journal.
    WireAnswer handle(const WireRequest& request);

    // The key set in use now. Safe from any thread.
    KeyStatus key_status() const;

    // Frees the zlib streams kept for later requests; requests under way keep theirs. For a
    // caller that counts the blocks a request leaves behind.
    void release_idle_streams();

    // Returns once the journal trims that the requests answered so far called for are done,
    // for a caller that must see the journal within its bounds.
    void settle_journal();

  private:
    // What answer() wrote to the journal itself: a document's row, in its commands'
    // transaction, with the summary it expected.
    struct Journaled {
        bool written = false;
        int64_t id = 0;
        std::string detail;
    };

    ProtocolService(const ServiceOptions& options, Store& store)
        : options_(options), store_(store), budget_(options.max_plain_in_flight) {}

    WireAnswer answer(const WireRequest& request, std::shared_ptr<const KeySet> keys,
                      QvZipStreams* streams, std::string* kind, Journaled* journaled);
    // Carries out a document's commands and writes its row in one transaction; *responses
    // holds the answers and *tally what they came to. A failure when the transaction could not
    // be committed (or the answers made): then nothing of it is stored.
    StoreStatus carry_out(const uXMLElement* requests, const std::string& client,
                          XmlTree* responses, std::string* summary, CommandTally* tally,
                          Journaled* journaled);
    // A journal row of its own for a request from client that carried out no document, written
    // with the store's next transaction.
    void journal(const std::string& kind, const std::string& summary, const std::string& client);
    // Counts a row written, for the trimmer.
    void count_row(const std::string& kind);
    // zlib streams for one request, kept for the next once it is done: as many pairs as
    // requests were ever under way at once. Null when none can be made (fresh streams then).
    QvZipStreams* take_streams();
    void give_back_streams(QvZipStreams* streams);

    const ServiceOptions& options_;
    Store& store_;
    PlainBudget budget_;
    std::atomic<uint64_t> requests_{0};

    // The key sets; a rotation replaces them for the requests that arrive later, while those
    // under way finish with the ones they took.
    std::unique_ptr<KeyRing> ring_;

    std::mutex streams_mutex_;
    std::vector<QvZipStreams*> idle_streams_;

    std::unique_ptr<JournalTrimmer> trimmer_;
};
