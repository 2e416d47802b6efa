/*
 * Runs an HTTP server on the loopback address inside the test process and plays the service's side
 * of the exchange. Each request goes through handle(), which records it, settles key requests and
 * stale keys itself, and otherwise deciphers and then decompresses the body before a script or the
 * standard answers build the reply. document_answer() applies the same two codings in the opposite
 * order. The key pair, counters, script and record are shared between server threads and the test
 * under mutex_, which must be free whenever a script or a public method that locks it is called.
 * The XML helpers at the end hold no state and work on decoded documents.
 */
#include "support/canned_service.h"

#include <httplib.h>

#include <chrono>

#include "crypto/crypt.h"
#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "platform/strings.h"
#include "protocol/qvzip.h"
#include "protocol/transfer.h"
#include "xml/xml.h"
#include "xml/xml_tree_holder.h"

namespace {

// The explicit length keeps zero bytes, which compressed or enciphered data can contain.
std::string text_of(const PlatPtr<uint8_t>& block, uint32_t length) {
    return std::string(reinterpret_cast<const char*>(block.get()), length);
}

// Constructing a std::string from a null pointer is undefined, so absent header fields and XML
// attributes pass through here first.
std::string or_empty(const char* s) {
    return s ? s : "";
}

}  // namespace

std::string Received::header(const std::string& name) const {
    // The colon and space are part of the match, so asking for "Host" does not find a header whose
    // name merely begins with it. For "Host: a" the prefix is 6 characters long and "a" is
    // returned.
    std::string prefix = name + ": ";
    size_t at = 0;
    while (at < header_text.size()) {
        size_t end = header_text.find("\r\n", at);
        std::string line = header_text.substr(at, end - at);
        if (plat_strnicmp(line.c_str(), prefix.c_str(), static_cast<uint32_t>(prefix.size())) ==
            0) {
            return line.substr(prefix.size());
        }
        // Steps over the CR LF; handle() ends every header with one, the last included.
        at = end + 2;
    }
    return "";
}

CannedService::CannedService() : server_(std::make_unique<httplib::Server>()) {
    // The first key pair has to exist before the server can take a request.
    rotate_key();
    // The handler keeps this pointer for the server's lifetime, so the object must stay where it
    // is until the destructor has joined the thread.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        std::vector<std::pair<std::string, std::string>> headers(req.headers.begin(),
                                                                 req.headers.end());
        CannedAnswer answer;
        handle(req.target, headers, req.body, &answer);
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers) {
            res.set_header(name, value);
        }
        res.set_content(answer.body, "application/x-qv-message");
    };
    server_->Post(".*", handler);
    server_->Get(".*", handler);
    // Binding comes before the thread starts, so port_ is already set when url() is first used.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waiting here means that a test's first request finds the server listening, and that the
    // destructor has a running server to stop.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

CannedService::~CannedService() {
    // stop() makes listen_after_bind() return, which lets the join finish; destroying a thread
    // that is still joinable would end the process.
    server_->stop();
    thread_.join();
}

std::string CannedService::url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/vrsp/1.0";
}

void CannedService::set_script(Script script) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = std::move(script);
}

void CannedService::set_key_answer(CannedAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag decides, not the content, so even a default CannedAnswer replaces the usual key
    // answer.
    has_key_answer_ = true;
    key_answer_override_ = std::move(answer);
}

void CannedService::rotate_after(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    rotate_after_ = n;
}

void CannedService::refuse_next(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuse_next_ = n;
}

void CannedService::rotate_key() {
    std::lock_guard<std::mutex> lock(mutex_);
    rotate_key_locked();
}

// Both halves change under one hold of mutex_, so no request sees a public key beside the private
// key of another pair.
void CannedService::rotate_key_locked() {
    char public_text[kPublicKeyTextLength + 1] = {};
    char private_text[kPrivateKeyTextLength + 1] = {};
    // A key pair that cannot be made shows as every enciphered case failing.
    (void)crypt_make_key_pair(public_text, private_text);
    public_key_ = public_text;
    private_key_ = private_text;
}

std::string CannedService::public_key() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return public_key_;
}

std::vector<Received> CannedService::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

int CannedService::key_requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return key_requests_;
}

int CannedService::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(received_.size());
}

// Takes no lock of its own: handle() calls it with mutex_ held, and locking a std::mutex twice on
// one thread is undefined.
CannedAnswer CannedService::key_answer() const {
    CannedAnswer answer;
    answer.headers = {
        {kHeaderProtocol, "vrsp; version=2"},
        {kHeaderEncryptionAccept, std::string(kSuiteQvCrypt3) + "; key=" + public_key_}};
    return answer;
}

CannedAnswer CannedService::envelope_answer(const std::string& header,
                                            const std::string& code) const {
    CannedAnswer answer;
    answer.status = 400;
    std::string offered;
    {
        // Held only while the key is copied. A caller must not hold mutex_, which is why handle()
        // unlocks first.
        std::lock_guard<std::mutex> lock(mutex_);
        offered = std::string(kSuiteQvCrypt3) + "; key=" + public_key_;
    }
    answer.headers = {{kHeaderProtocol, "vemp"}, {kHeaderEncryptionAccept, offered}};
    answer.body = "<ERROR><HEADER>" + header + "</HEADER><CODE>" + code + "</CODE></ERROR>";
    return answer;
}

CannedAnswer CannedService::document_answer(const Received& r, const std::string& xml,
                                            const AnswerEncoding& e) const {
    CannedAnswer answer;
    answer.status = e.status;
    answer.headers.push_back({kHeaderProtocol, "vrsp; version=2"});
    std::string body = xml;
    // Compression comes before enciphering because the receiver undoes them in reverse. The body
    // is coded as qv-zip whatever e.compression says; that field changes only the header, as the
    // check fields do, which are sent as given and not computed.
    if (e.compress) {
        PlatPtr<uint8_t> out;
        uint32_t length = 0;
        // An answer that cannot be encoded goes out empty, which the case then sees.
        (void)qvzip_compress("qv-zip", reinterpret_cast<const uint8_t*>(body.data()),
                             static_cast<uint32_t>(body.size()), out.out(), &length);
        body = text_of(out, length);
        std::string value = e.compression;
        if (!e.compression_check_type.empty()) {
            value += "; cksum-type=" + e.compression_check_type + "; cksum=" + e.compression_check;
        }
        answer.headers.push_back({kHeaderCompression, value});
    }
    if (e.encipher) {
        PlatPtr<uint8_t> out;
        uint32_t length = 0;
        // An answer that cannot be encoded goes out empty, which the case then sees.
        (void)crypt_encipher(r.client_suite.c_str(), r.client_key.c_str(),
                             reinterpret_cast<const uint8_t*>(body.data()),
                             static_cast<uint32_t>(body.size()), out.out(), &length);
        body = text_of(out, length);
        // An echoed key alters only this header; the body is still enciphered for r.client_key.
        std::string value =
            r.client_suite + "; key=" + (e.echoed_key.empty() ? r.client_key : e.echoed_key);
        if (!e.encryption_check_type.empty()) {
            value += "; cksum-type=" + e.encryption_check_type + "; cksum=" + e.encryption_check;
        }
        answer.headers.push_back({kHeaderEncryption, value});
    }
    // Reads the key as it is now, which may be newer than the one the request was enciphered for.
    if (e.offer_key) {
        std::lock_guard<std::mutex> lock(mutex_);
        answer.headers.push_back(
            {kHeaderEncryptionAccept, std::string(kSuiteQvCrypt3) + "; key=" + public_key_});
    }
    answer.body = body;
    return answer;
}

void CannedService::handle(const std::string& target,
                           const std::vector<std::pair<std::string, std::string>>& headers,
                           const std::string& body, CannedAnswer* answer) {
    Received r;
    r.target = target;
    r.raw_body = body;
    for (const auto& [name, value] : headers) {
        r.header_text += name + ": " + value + "\r\n";
    }
    r.host = r.header("Host");
    // Parsing works on a copy, so the recorded header_text stays as built whatever the parser does
    // to its buffer.
    std::string text = r.header_text;
    TransferInfo parsed{};
    // Unreadable headers leave the record empty; the case sees that in what was received.
    (void)svc_parse_headers(text.data(), &parsed);
    r.service_key = or_empty(parsed.service_key);
    r.client_suite = or_empty(parsed.accept_encryption);
    r.client_key = or_empty(parsed.own_public_key);
    // A request naming a suite but no key, with no body, asks for the key. One without the
    // encryption header is not a key request and goes on to the script, even when its body is
    // empty.
    r.key_request = parsed.encryption && !parsed.service_key && body.empty();

    // Held from here through deciphering, so the staleness check and the private key belong to the
    // same pair.
    std::unique_lock<std::mutex> lock(mutex_);
    if (r.key_request) {
        ++key_requests_;
        received_.push_back(r);
        *answer = has_key_answer_ ? key_answer_override_ : key_answer();
        return;
    }
    // Rotating first makes the key comparison below fail, and the envelope then offers the new
    // key. After refuse_next(2), a client that retries with each offered key is refused twice and
    // gets through on the third try.
    if (parsed.encryption && refuse_next_ > 0) {
        --refuse_next_;
        rotate_key_locked();
    }
    if (parsed.encryption && r.service_key != public_key_) {
        received_.push_back(r);
        // envelope_answer() locks mutex_ itself.
        lock.unlock();
        *answer = envelope_answer(kHeaderEncryption, "50003");
        return;
    }
    std::string plain = body;
    if (parsed.encryption && !plain.empty()) {
        PlatPtr<uint8_t> out;
        uint32_t length = 0;
        if (crypt_decipher(parsed.encryption, private_key_.c_str(),
                           reinterpret_cast<const uint8_t*>(plain.data()),
                           static_cast<uint32_t>(plain.size()), out.out(), &length) == 0) {
            plain = text_of(out, length);
        } else {
            // An empty text also skips decompression, so the script still runs, with an empty
            // document.
            plain.clear();
        }
    }
    if (parsed.compression && !plain.empty()) {
        PlatPtr<uint8_t> out;
        uint32_t length = 0;
        if (qvzip_decompress(parsed.compression, reinterpret_cast<const uint8_t*>(plain.data()),
                             static_cast<uint32_t>(plain.size()), out.out(), &length) == 0) {
            plain = text_of(out, length);
        } else {
            plain.clear();
        }
    }
    r.document = plain;
    // Recorded before the script runs, so a script that calls requests() counts the current
    // request too.
    received_.push_back(r);
    // Copied under the lock, so set_script() can replace the script while this one is running.
    Script script = script_;
    // scripted_ advances only while a rotation interval is set. With rotate_after(2), the first
    // such request gives 1 % 2 = 1 and keeps the key; the second gives 0 and rotates.
    bool rotate = rotate_after_ > 0 && ++scripted_ % rotate_after_ == 0;
    // Scripts usually call document_answer(), which locks mutex_ and would deadlock if it were
    // still held.
    lock.unlock();
    *answer = script ? script(r) : document_answer(r, standard_answers(r.document));
    // The new pair comes after the answer is built, so an answer offering a key carries the old
    // one, and a next request enciphered for it gets the stale-key envelope.
    if (rotate) {
        lock.lock();
        rotate_key_locked();
    }
}

namespace {

// The parsed document, or no tree when it does not parse.
XmlTree parse_document(const std::string& text) {
    XmlTree root;
    // A document that does not parse answers nothing; the test sees no ident.
    (void)uXMLParseStr(text.c_str(), root.out());
    return root;
}

}  // namespace

std::string request_ident(const std::string& request_document, const std::string& command) {
    XmlTree doc = parse_document(request_document);
    // Without a parsed tree the loop starts at null and the function falls through to the empty
    // result.
    for (uXMLElement* r = doc ? doc.get()->first_child : nullptr; r; r = r->next_sibling) {
        if (or_empty(uXMLGetAttr(r, "CMD")) == command) {
            return or_empty(uXMLGetAttr(r, "IDENT"));
        }
    }
    return "";
}

std::string standard_answers(const std::string& request_document, const AnswerPlan& plan) {
    XmlTree doc = parse_document(request_document);
    std::string out = "<RESPONSES>";
    for (uXMLElement* r = doc ? doc.get()->first_child : nullptr; r; r = r->next_sibling) {
        std::string command = or_empty(uXMLGetAttr(r, "CMD"));
        // A skipped HELLO gets no RESPONSE at all, while the other commands in the document are
        // still answered.
        if (command == "HELLO" && !plan.answer_hello) {
            continue;
        }
        std::string code = "10000";
        // There is no break, so a later entry for the same command overrides an earlier one.
        for (const auto& [name, value] : plan.codes) {
            if (name == command) {
                code = value;
            }
        }
        out += "<RESPONSE IDENT=\"" + or_empty(uXMLGetAttr(r, "IDENT")) + "\" CODE=\"" + code +
               "\" SCOPE=\"" + plan.scope + "\">";
        // The payload does not depend on the code: a HELLO given another code through codes still
        // carries its session unless hello_session is off.
        if (command == "HELLO" && plan.hello_session) {
            out += "<SESSION_ID>" + plan.session_id + "</SESSION_ID>";
        }
        if (command == "REGISTER" && plan.register_user) {
            out += "<USER>";
            out += "<IDENT>" + plan.user_ident + "</IDENT>";
            if (plan.register_tag) {
                out += "<IDENT_TAG>" + plan.user_tag + "</IDENT_TAG>";
            }
            out += "</USER>";
        }
        out += "</RESPONSE>";
    }
    return out + "</RESPONSES>";
}
