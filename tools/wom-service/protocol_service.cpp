#include "protocol_service.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>

#include "answer_codes.h"
#include "commands.h"
#include "crypto/crypt.h"
#include "plain_budget.h"
#include "platform/format.h"
#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "platform/strings.h"
#include "protocol/body_pipeline.h"
#include "protocol/check_text.h"
#include "protocol/protocol_errors.h"
#include "protocol/qvzip.h"
#include "protocol/transfer.h"
#include "xml/xml.h"
#include "xml/xml_tree_holder.h"

namespace {

constexpr const char* kContentTypeMessage = "application/x-qv-message";
constexpr const char* kContentTypeXml = "text/xml";
constexpr const char* kContentTypeText = "text/plain";

std::string hex_code(uint32_t code) {
    char text[16];
    plat_format(text, sizeof text, "0x%08x", code);
    return text;
}

// Splits a written header block ("Name: value" lines ending in CR LF) into the answer's
// header list.
void add_header_block(const char* block, HeaderList* headers) {
    std::string text = block;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(at, end - at);
        size_t colon = line.find(": ");
        if (colon != std::string::npos) {
            headers->emplace_back(line.substr(0, colon), line.substr(colon + 2));
        }
        at = end + 2;
    }
}

void add_rnd(const std::string& rnd, HeaderList* headers) {
    if (rnd.empty()) {
        return;
    }
    for (auto& [name, value] : *headers) {
        if (plat_stricmp(name.c_str(), kHeaderEncryptionAccept) == 0) {
            value += "; rnd=" + rnd;
        }
    }
}

WireAnswer plain_refusal(int status, Refusal refusal, const std::string& why) {
    WireAnswer out;
    out.status = status;
    out.facts.refusal = refusal;
    out.content_type = kContentTypeText;
    out.body = why + "\n";
    out.summary = "refused: " + why;
    return out;
}

// The request's X-QV-* headers as the header text the protocol library parses.
std::string protocol_header_text(const HeaderList& headers) {
    std::string text;
    for (const auto& [name, value] : headers) {
        if (plat_strnicmp(name.c_str(), "X-QV-", 5) == 0) {
            text += name + ": " + value + "\r\n";
        }
    }
    return text;
}

}  // namespace

std::unique_ptr<ProtocolService> ProtocolService::create(const ServiceOptions& options,
                                                         Store& store, std::string* error) {
    std::unique_ptr<ProtocolService> service(new ProtocolService(options, store));
    // What an earlier run left past the journal's bounds goes before anything new arrives; a
    // journal that cannot be trimmed still lets the service answer.
    (void)store.trim_exchanges(options.journal_refused_rows, options.journal_days);
    if (options.db_path.empty()) {
        *error = "no database named for the key set";
        return nullptr;
    }
    std::unique_ptr<SealKey> seal = SealKey::for_database(options.db_path, options.key_file, error);
    if (!seal) {
        return nullptr;
    }
    KeyRingSettings keys;
    keys.generations = options.key_generations;
    keys.rotate_every_s = options.rotate_key_every_s;
    keys.poll_s = options.key_poll_s;
    service->ring_ = KeyRing::open(store, std::move(seal), keys, error);
    if (!service->ring_) {
        return nullptr;
    }
    service->trimmer_ =
        std::make_unique<JournalTrimmer>(store, options.journal_refused_rows, options.journal_days);
    return service;
}

ProtocolService::~ProtocolService() {
    release_idle_streams();
}

void ProtocolService::release_idle_streams() {
    std::lock_guard<std::mutex> lock(streams_mutex_);
    for (QvZipStreams* streams : idle_streams_) {
        qvzip_streams_free(&streams);
    }
    idle_streams_.clear();
}

QvZipStreams* ProtocolService::take_streams() {
    {
        std::lock_guard<std::mutex> lock(streams_mutex_);
        if (!idle_streams_.empty()) {
            QvZipStreams* streams = idle_streams_.back();
            idle_streams_.pop_back();
            return streams;
        }
    }
    QvZipStreams* streams = nullptr;
    // Without a pair of its own the request is coded with fresh streams, as it would be anyway.
    (void)qvzip_streams_new(&streams);
    return streams;
}

void ProtocolService::give_back_streams(QvZipStreams* streams) {
    if (!streams) {
        return;
    }
    std::lock_guard<std::mutex> lock(streams_mutex_);
    idle_streams_.push_back(streams);
}

KeyStatus ProtocolService::key_status() const {
    std::shared_ptr<const KeySet> keys = ring_->current();
    KeyStatus status;
    status.generation = keys->newest().generation();
    status.made = keys->newest().made();
    status.rotate_after = options_.rotate_key_after;
    status.requests = requests_.load();
    return status;
}

void ProtocolService::journal(const std::string& kind, const std::string& summary,
                              const std::string& client) {
    // The row rides with the store's next transaction and the answer does not wait for it: a
    // row that cannot be written costs the journal one line, never the client its answer (nor
    // a key request a commit of its own before the document it is for).
    store_.run_later([kind, summary, client](StoreTransaction& store) {
        return store.add_exchange(kind, summary, client, nullptr);
    });
    count_row(kind);
}

void ProtocolService::count_row(const std::string& kind) {
    trimmer_->count_row(kind != kKindKey && kind != kKindDocument);
}

void ProtocolService::settle_journal() {
    trimmer_->settle();
}

namespace {

std::string finished_summary(std::string summary, const std::string& rotation) {
    summary += rotation;
    if (summary.size() > kServiceSummaryLimit) {
        summary.resize(kServiceSummaryLimit);
        summary += "...";
    }
    return summary;
}

}  // namespace

WireAnswer ProtocolService::handle(const WireRequest& request) {
    // The request is answered with the keys it found; should it be the one after which they
    // change, the next request already finds the new ones.
    std::shared_ptr<const KeySet> keys = ring_->current();
    const uint64_t number = requests_.fetch_add(1) + 1;
    std::string kind;
    Journaled journaled;
    QvZipStreams* streams = take_streams();
    WireAnswer out = answer(request, std::move(keys), streams, &kind, &journaled);
    give_back_streams(streams);
    out.facts.kind = kind;
    // The request that makes the count is answered with the keys it found; the next finds
    // the fresh ones.
    std::string rotation;
    if (options_.rotate_key_after != 0 && number % options_.rotate_key_after == 0) {
        std::string error;
        rotation = ring_->rotate(&error) ? "; key rotated" : "; key rotation failed: " + error;
    }
    out.summary = finished_summary(out.summary, rotation);
    if (!journaled.written) {
        journal(kind, out.summary, request.client);
    } else if (journaled.detail != out.summary) {
        // The answer could not be made as the row expected; the commands stay stored, and a row
        // left as it was costs the journal only its accuracy.
        store_.run_later([id = journaled.id, detail = out.summary](StoreTransaction& store) {
            return store.set_exchange_detail(id, detail);
        });
    }
    if (options_.delay_ms != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(options_.delay_ms));
    }
    return out;
}

namespace {

// How long a request waits for room in the plain-text budget before it is turned away.
constexpr std::chrono::milliseconds kPlainBudgetWait{2000};

// Everything one answer needs to know about the request it answers and the service's keys.
struct AnswerContext {
    const ServiceOptions& options;
    PlainBudget& budget;
    PlainBudget::Lease& lease;    // what the request holds of the budget until it is answered
    const ServiceKeys& keys;      // the newest: the ones the answers offer
    const ServiceKeys* opening;   // the generation the body was enciphered for; null: none held
    QvZipStreams* streams;        // null: fresh ones
    const TransferInfo& request;  // parsed request headers
    const char* offer_suite;      // the suite whose key the answers offer
};

WireAnswer envelope(const AnswerContext& context, Refusal refusal, const char* header,
                    uint32_t code, const std::string& why) {
    WireAnswer out;
    out.status = 400;
    out.facts.refusal = refusal;
    out.content_type = kContentTypeXml;
    out.close_early = context.options.close_early;
    out.summary = why + " -> envelope " + header + " " + std::to_string(code);

    XmlTree root(uXMLCreateElement("ENVELOPE", nullptr));
    std::string digits = std::to_string(code);
    uint32_t rc =
        root ? uXMLAddNewChildIfOk(root.get(), 0, "HEADER", header, nullptr) : kXmlNoMemory;
    rc = uXMLAddNewChildIfOk(root.get(), rc, "CODE", digits.c_str(), nullptr);
    PlatPtr<char> text(rc == 0 ? uXMLRenderToStrEx(root.get(), true, true, true) : nullptr);
    root.reset();

    TransferInfo headers{};
    headers.protocol = const_cast<char*>(kErrorEnvelopeProtocol);
    headers.protocol_version = const_cast<char*>(kProtocolVersion);
    headers.accept_encryption = const_cast<char*>(context.offer_suite);
    headers.own_public_key = const_cast<char*>(context.keys.public_text(context.offer_suite));
    PlatPtr<char> block;
    if (!text || svc_write_headers(&headers, block.out()) != 0) {
        return plain_refusal(500, Refusal::kAnswerFailed, "out of memory");
    }
    out.body = text.get();
    add_header_block(block.get(), &out.headers);
    add_rnd(context.options.send_rnd, &out.headers);
    return out;
}

// The check texts the answer's headers carry under --checksums; the text depends on the check
// type alone, so the body it is computed over only has to be non-empty.
std::string check_text(const char* type, const std::string& body) {
    PlatPtr<char> text;
    if (svc_check_text(type, reinterpret_cast<const uint8_t*>(body.data()),
                       static_cast<uint32_t>(body.size()), text.out()) != 0) {
        return {};
    }
    return text.get();
}

WireAnswer encode_document(const AnswerContext& context, const uXMLElement* document,
                           const std::string& summary) {
    PlatPtr<char> text(uXMLRenderToStrEx(document, true, true, true));
    if (!text) {
        return plain_refusal(500, Refusal::kAnswerFailed, "out of memory");
    }
    std::string body = text.get();
    text.reset();

    TransferInfo headers{};
    headers.protocol = const_cast<char*>(kProtocolName);
    headers.protocol_version = const_cast<char*>(kProtocolVersion);
    headers.compression = const_cast<char*>(kQvZipName);
    headers.compression_accept = const_cast<char*>(kQvZipName);
    bool encipher = plat_has_text(context.request.accept_encryption) &&
                    plat_has_text(context.request.own_public_key);
    if (encipher) {
        headers.encryption = context.request.accept_encryption;
        headers.service_key = context.request.own_public_key;
    }
    headers.accept_encryption = const_cast<char*>(context.offer_suite);
    headers.own_public_key = const_cast<char*>(context.keys.public_text(context.offer_suite));

    std::string crc = check_text(kCheckTypeCrc32, body);
    std::string md5 = check_text(kCheckTypeMd5, body);
    ChecksumMode mode = context.options.checksums;
    if (mode != ChecksumMode::kNone) {
        headers.compression_check_type = const_cast<char*>(kCheckTypeCrc32);
        headers.compression_check = (mode == ChecksumMode::kBadCompression ? md5 : crc).data();
        if (encipher) {
            headers.encryption_check_type = const_cast<char*>(kCheckTypeMd5);
            headers.encryption_check = (mode == ChecksumMode::kBadEncryption ? crc : md5).data();
        }
    }

    PlatPtr<uint8_t> encoded;
    uint32_t encoded_length = 0;
    PlatPtr<char> block;
    uint32_t rc = svc_encode_request_with(context.streams, encoded.out(), &headers, block.out(),
                                          reinterpret_cast<const uint8_t*>(body.data()),
                                          static_cast<uint32_t>(body.size()), &encoded_length);
    if (rc != 0) {
        if (encipher && rc != kSvcNoMemory && rc != kZipNoMemory) {
            // The announced key cannot take a container: nothing we could say would be read.
            return envelope(context, Refusal::kAnswerFailed, kHeaderEncryption, kEnvelopeUnreadable,
                            "announced key unusable (" + hex_code(rc) + ")");
        }
        return plain_refusal(500, Refusal::kAnswerFailed,
                             "answer could not be encoded (" + hex_code(rc) + ")");
    }
    WireAnswer out;
    out.status = 200;
    out.content_type = kContentTypeMessage;
    out.close_early = context.options.close_early;
    out.body.assign(reinterpret_cast<const char*>(encoded.get()), encoded_length);
    add_header_block(block.get(), &out.headers);
    add_rnd(context.options.send_rnd, &out.headers);
    out.summary = summary + " -> 200";
    return out;
}

WireAnswer error_form(const AnswerContext& context, Refusal refusal, uint32_t code,
                      const std::string& why) {
    XmlTree document(make_error_form(code));
    if (!document) {
        return plain_refusal(500, Refusal::kAnswerFailed, "out of memory");
    }
    WireAnswer out =
        encode_document(context, document.get(), why + " -> ERROR " + std::to_string(code));
    if (out.facts.refusal == Refusal::kNone) {
        out.facts.refusal = refusal;
    }
    return out;
}

// Parse: the request's protocol headers, read in place from header_text, which must outlive
// them. The plain refusal when they are unreadable or name another protocol.
std::optional<WireAnswer> parse_request(std::string* header_text, TransferInfo* parsed) {
    if (svc_parse_headers(header_text->data(), parsed) != 0) {
        return plain_refusal(400, Refusal::kNotProtocol, "protocol headers unreadable");
    }
    if (!plat_has_text(parsed->protocol) || plat_stricmp(parsed->protocol, kProtocolName) != 0) {
        return plain_refusal(400, Refusal::kNotProtocol,
                             "not a protocol request (no X-QV-Protocol: vrsp)");
    }
    return std::nullopt;
}

// Refuse: the envelope for a suite the service does not speak, announced or used.
std::optional<WireAnswer> refuse_suite(const AnswerContext& context, std::string* kind) {
    const TransferInfo& parsed = context.request;
    bool announced_unsupported = plat_has_text(parsed.accept_encryption) &&
                                 !service_suite_supported(parsed.accept_encryption);
    bool body_unsupported =
        plat_has_text(parsed.encryption) && !service_suite_supported(parsed.encryption);
    if (announced_unsupported || body_unsupported) {
        *kind = kKindEnvelope;
        return envelope(context, Refusal::kUnsupportedSuite, kHeaderEncryption,
                        kEnvelopeUnsupported, "unsupported suite");
    }
    return std::nullopt;
}

// The key request: a suite named without a key, and nothing to open.
bool is_key_request(const TransferInfo& parsed, const WireRequest& request) {
    return plat_has_text(parsed.encryption) && !plat_has_text(parsed.service_key) &&
           request.body.empty();
}

WireAnswer key_answer(const AnswerContext& context) {
    WireAnswer out;
    out.status = 200;
    out.content_type = kContentTypeMessage;
    out.close_early = context.options.close_early;
    TransferInfo headers{};
    headers.protocol = const_cast<char*>(kProtocolName);
    headers.protocol_version = const_cast<char*>(kProtocolVersion);
    headers.compression_accept = const_cast<char*>(kQvZipName);
    headers.accept_encryption = const_cast<char*>(context.offer_suite);
    headers.own_public_key = const_cast<char*>(context.keys.public_text(context.offer_suite));
    PlatPtr<char> block;
    if (svc_write_headers(&headers, block.out()) != 0) {
        return plain_refusal(500, Refusal::kAnswerFailed, "out of memory");
    }
    add_header_block(block.get(), &out.headers);
    add_rnd(context.options.send_rnd, &out.headers);
    out.summary = std::string("key request (") + context.offer_suite + ") -> 200";
    return out;
}

// Open: the body deciphered, inflated and parsed into *requests; the answer that refuses it
// otherwise (kind set to match).
std::optional<WireAnswer> open_body(const AnswerContext& context, const std::string& body,
                                    XmlTree* requests, std::string* kind) {
    const TransferInfo& parsed = context.request;
    const ServiceOptions& options = context.options;
    if (body.empty()) {
        return error_form(context, Refusal::kBadDocument, kErrorFormUnreadable,
                          "empty request body");
    }
    if (body.size() > UINT32_MAX) {
        return plain_refusal(413, Refusal::kBodyTooLarge, "body too large");
    }
    // Each layer is read where it lies and its block freed once the next layer exists, so the
    // plain text is never held more than twice (inflated, then in the parsed tree).
    const uint8_t* layer = reinterpret_cast<const uint8_t*>(body.data());
    uint32_t layer_length = static_cast<uint32_t>(body.size());
    PlatPtr<uint8_t> opened;
    if (plat_has_text(parsed.encryption)) {
        if (!context.opening) {
            *kind = kKindEnvelope;
            return envelope(context, Refusal::kKeyNotOurs, kHeaderEncryption, kEnvelopeKeyRefused,
                            "body enciphered for a key that is not ours");
        }
        uint32_t opened_length = 0;
        uint32_t rc =
            crypt_decipher(parsed.encryption, context.opening->private_text(parsed.encryption),
                           layer, layer_length, opened.out(), &opened_length);
        if (rc != 0) {
            *kind = kKindEnvelope;
            return envelope(context, Refusal::kBadContainer, kHeaderEncryption, kEnvelopeUnreadable,
                            "body does not open (" + hex_code(rc) + ")");
        }
        layer = opened.get();
        layer_length = opened_length;
    }
    PlatPtr<uint8_t> inflated;
    uint64_t plain_size = layer_length;
    if (plat_has_text(parsed.compression)) {
        // The prefix says how much the body inflates to; past the limit nothing is inflated.
        uint32_t announced = 0;
        if (plat_stricmp(parsed.compression, kQvZipName) == 0 &&
            qvzip_announced_length(layer, layer_length, &announced) == 0) {
            if (announced > options.max_plain) {
                return error_form(context, Refusal::kPlainTooLarge, kErrorFormBadInput,
                                  "plain text of " + std::to_string(announced) +
                                      " bytes announced, over the limit");
            }
            plain_size = announced;
        }
    }
    // Room for the plain text before any of it is made; a service busy with others' says so.
    if (!context.budget.take(plain_size, kPlainBudgetWait, &context.lease)) {
        *kind = kKindRefused;
        return plain_refusal(
            503, Refusal::kBusy,
            "busy: " + std::to_string(context.budget.in_use()) + " bytes of plain text under way");
    }
    if (plat_has_text(parsed.compression)) {
        uint32_t inflated_length = 0;
        uint32_t rc = qvzip_decompress_with(context.streams, parsed.compression, layer,
                                            layer_length, inflated.out(), &inflated_length);
        if (rc != 0) {
            *kind = kKindEnvelope;
            return envelope(
                context, Refusal::kBadCompression, kHeaderCompression,
                rc == kZipUnknownCompression ? kEnvelopeUnsupported : kEnvelopeUnreadable,
                "body does not decompress (" + hex_code(rc) + ")");
        }
        opened.reset();
        layer = inflated.get();
        layer_length = inflated_length;
    }
    // An uncompressed body can exceed the limit only when --max-body is the larger setting.
    if (layer_length > options.max_plain) {
        return error_form(
            context, Refusal::kPlainTooLarge, kErrorFormBadInput,
            "plain text of " + std::to_string(layer_length) + " bytes, over the limit");
    }

    uint32_t rc = uXMLParseBuf(reinterpret_cast<const char*>(layer), layer_length, requests->out());
    if (rc != 0) {
        return error_form(context, Refusal::kBadDocument, kErrorFormUnreadable,
                          "bad XML (" + hex_code(rc) + ")");
    }
    if (plat_strcmp(uXMLGetName(requests->get()), "REQUESTS") != 0) {
        return error_form(context, Refusal::kBadDocument, kErrorFormUnreadable,
                          "root is not REQUESTS");
    }
    return std::nullopt;
}

// The answers to a carried-out document, encoded; the refusal when there are none.
WireAnswer encode_answers(const AnswerContext& context, XmlTree responses,
                          const std::string& summary, std::string* kind) {
    if (!responses) {
        return plain_refusal(500, Refusal::kAnswerFailed, "out of memory");
    }
    if (!responses.get()->first_child) {
        return error_form(context, Refusal::kBadDocument, kErrorFormUnreadable,
                          "no REQUEST in the document");
    }
    *kind = kKindDocument;
    return encode_document(context, responses.get(), "document " + summary);
}

}  // namespace

WireAnswer ProtocolService::answer(const WireRequest& request, std::shared_ptr<const KeySet> keys,
                                   QvZipStreams* streams, std::string* kind, Journaled* journaled) {
    // Declared first, so it is given back after the request's texts and trees are freed.
    PlainBudget::Lease lease;
    *kind = kKindRefused;
    std::string header_text = protocol_header_text(request.headers);
    TransferInfo parsed{};
    if (std::optional<WireAnswer> refusal = parse_request(&header_text, &parsed)) {
        return std::move(*refusal);
    }
    const char* offer_suite =
        service_suite_supported(parsed.encryption) ? parsed.encryption : kSuiteQvCrypt3;
    const ServiceKeys* opening = nullptr;
    if (plat_has_text(parsed.encryption) && plat_has_text(parsed.service_key) &&
        service_suite_supported(parsed.encryption)) {
        opening = keys->find(parsed.encryption, parsed.service_key);
        if (!opening) {
            // Another process may have rotated a moment ago and handed out its new key.
            keys = ring_->refresh();
            opening = keys->find(parsed.encryption, parsed.service_key);
        }
    }
    AnswerContext context{options_, budget_, lease,  keys->newest(),
                          opening,  streams, parsed, offer_suite};
    if (std::optional<WireAnswer> refusal = refuse_suite(context, kind)) {
        return std::move(*refusal);
    }
    if (is_key_request(parsed, request)) {
        *kind = kKindKey;
        return key_answer(context);
    }
    *kind = kKindErrorForm;
    XmlTree requests;
    if (std::optional<WireAnswer> refusal = open_body(context, request.body, &requests, kind)) {
        return std::move(*refusal);
    }
    if (options_.error_form_code) {
        return error_form(context, Refusal::kErrorFormSwitch, *options_.error_form_code,
                          "document");
    }
    std::string summary;
    XmlTree responses;
    CommandTally tally;
    const auto handed_over = std::chrono::steady_clock::now();
    StoreStatus carried =
        carry_out(requests.get(), request.client, &responses, &summary, &tally, journaled);
    const double store_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - handed_over).count();
    WireAnswer out;
    if (!carried.ok) {
        *kind = kKindRefused;
        out = plain_refusal(500, Refusal::kStoreFailure, "store failure (" + carried.error + ")");
    } else {
        requests.reset();
        out = encode_answers(context, std::move(responses), summary, kind);
        // Committed, whether or not the answer could then be made.
        out.facts.commands = tally;
    }
    out.facts.store_seconds = store_seconds;
    return out;
}

StoreStatus ProtocolService::carry_out(const uXMLElement* requests, const std::string& client,
                                       XmlTree* responses, std::string* summary,
                                       CommandTally* tally, Journaled* journaled) {
    StoreStatus carried = store_.run([&](StoreTransaction& store) {
        // Carried out again from the start when the transaction it shared had to be undone.
        summary->clear();
        *journaled = Journaled{};
        responses->reset(
            answer_request_document(requests, store, options_, client, summary, tally));
        if (!*responses) {
            return StoreStatus::failure("no memory for the answers");
        }
        if (responses->get()->first_child) {
            // The row as the answer will be summed up once encoded, which it nearly always is.
            journaled->detail = finished_summary("document " + *summary + " -> 200", "");
            // A row that cannot be written costs the journal one line, never the client its
            // answer.
            journaled->written = store
                                     .command([&] {
                                         return store.add_exchange(kKindDocument, journaled->detail,
                                                                   client, &journaled->id);
                                     })
                                     .ok;
        }
        return StoreStatus{};
    });
    if (!carried.ok) {
        // Nothing of it is stored, its row included: the client must not be told otherwise.
        responses->reset();
        *journaled = Journaled{};
    } else if (journaled->written) {
        count_row(kKindDocument);
    }
    return carried;
}
