// A small loopback responder for the client's tests: it answers the key request, refuses bodies
// enciphered for a key that is not its current one, decodes every other body with the
// project's own libraries and hands it to the test's script, which says what to answer.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

struct CannedAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct Received {
    std::string target;       // the request target as sent (a full URL through a proxy)
    std::string host;         // the Host header
    std::string header_text;  // every header as "Name: value" CR LF
    std::string raw_body;
    bool key_request = false;
    std::string service_key;   // key= of X-QV-Encryption
    std::string client_suite;  // X-QV-Encryption-Accept
    std::string client_key;    // its key=
    std::string document;      // the decoded body; empty when there was none
    std::string header(const std::string& name) const;
    /* The value of the first header of that name (letter case aside); "" without one. */
};

// How a document answer is encoded; the defaults are what a well-behaved service sends.
struct AnswerEncoding {
    int status = 200;
    bool compress = true;
    std::string compression = "qv-zip";
    bool encipher = true;
    std::string echoed_key;  // empty: the client's own key text
    bool offer_key = true;   // send X-QV-Encryption-Accept with the current key
    std::string compression_check_type, compression_check;
    std::string encryption_check_type, encryption_check;
};

class CannedService {
  public:
    using Script = std::function<CannedAnswer(const Received&)>;

    CannedService();
    /* Listens on a free loopback port with a new key pair and serves on threads of its own
       (GET and POST alike) until it goes; the memory layer must be started. */
    ~CannedService();
    /* Stops serving and waits for the server's thread. */
    CannedService(const CannedService&) = delete;
    CannedService& operator=(const CannedService&) = delete;

    int port() const { return port_; }
    std::string url() const;
    /* "http://127.0.0.1:<port>/vrsp/1.0". */

    void set_script(Script script);
    /* Called, on a server thread, for every request that is neither a key request nor
       enciphered for a stale key, with the request as decoded; its answer is sent. Without a
       script (or with an empty one) every command gets the standard answers. */
    void set_key_answer(CannedAnswer answer);
    /* Answers key requests with this instead of the current key (e.g. no "key="). */
    void rotate_after(int n);
    /* A new key pair after every n-th request that reaches the script (0: never). */
    void rotate_key();
    /* A new key pair now; safe while requests are being served, each of which sees the old
       pair or the new one. */
    void refuse_next(int n);
    /* The next n enciphered requests find the key rotated just before they arrive, so each is
       answered with the envelope for a stale key. */

    std::string public_key() const;
    /* The current public key's text. */
    std::vector<Received> received() const;
    /* Every request so far, key requests and stale ones included, in the order they came. */
    int key_requests() const;
    /* How many key requests came. */
    int requests() const;
    /* How many requests came in all. */

    CannedAnswer document_answer(const Received& r, const std::string& xml,
                                 const AnswerEncoding& encoding = {}) const;
    /* A document answer for the client that sent r: xml compressed and enciphered for r's own
       key as encoding says (a step that fails leaves the body empty), with the current key
       offered. */
    CannedAnswer envelope_answer(const std::string& header, const std::string& code) const;
    /* The "vemp" error envelope (HTTP 400) naming header and code, offering the current key. */

  private:
    void handle(const std::string& target,
                const std::vector<std::pair<std::string, std::string>>& headers,
                const std::string& body, CannedAnswer* answer);
    /* Records the request and answers it: the key, the stale-key envelope (code 50003), or the
       script's answer for the deciphered and inflated document (empty when either fails). */
    CannedAnswer key_answer() const;
    /* The answer to a key request with the current key; mutex_ is held. */
    void rotate_key_locked();
    /* rotate_key with mutex_ held. */

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    Script script_;
    bool has_key_answer_ = false;
    CannedAnswer key_answer_override_;
    int rotate_after_ = 0;
    int refuse_next_ = 0;
    int scripted_ = 0;
    int key_requests_ = 0;
    std::string public_key_, private_key_;
    std::vector<Received> received_;
};

// The usual answers: every REQUEST in the document gets a RESPONSE with its IDENT, HELLO a
// SESSION_ID, REGISTER a USER. codes maps a command to the CODE it gets (default 10000).
struct AnswerPlan {
    std::string session_id = "session-1";
    std::string user_ident = "user-9";
    std::string user_tag = "tag-9";
    bool hello_session = true;
    bool register_user = true;
    bool register_tag = true;
    bool answer_hello = true;
    std::string scope = "ITEM";
    std::vector<std::pair<std::string, std::string>> codes;
};
std::string standard_answers(const std::string& request_document, const AnswerPlan& plan = {});
/* A RESPONSES document answering every child of the request document's root as plan says, in
   order (the last code given for a command counts); an empty RESPONSES when the document does
   not parse. Needs the memory layer started. */

std::string request_ident(const std::string& request_document, const std::string& command);
/* The IDENT of the first child of the request document's root with the given CMD, or "" (also
   for a document that does not parse). Needs the memory layer started. */
