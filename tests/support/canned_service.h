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
    ~CannedService();
    CannedService(const CannedService&) = delete;
    CannedService& operator=(const CannedService&) = delete;

    int port() const { return port_; }
    std::string url() const;

    // Called for every request that is neither a key request nor enciphered for a stale key;
    // without a script every command gets the standard answers.
    void set_script(Script script);
    // Answers key requests with this instead of the current key (e.g. no "key=").
    void set_key_answer(CannedAnswer answer);
    // A new key pair after every n-th request that reaches the script (0: never).
    void rotate_after(int n);
    void rotate_key();
    // The next n enciphered requests find the key rotated just before they arrive.
    void refuse_next(int n);

    std::string public_key() const;
    std::vector<Received> received() const;
    int key_requests() const;
    int requests() const;

    // A document answer for the client that sent r.
    CannedAnswer document_answer(const Received& r, const std::string& xml,
                                 const AnswerEncoding& encoding = {}) const;
    // The "vemp" error envelope, offering the current key.
    CannedAnswer envelope_answer(const std::string& header, const std::string& code) const;

  private:
    void handle(const std::string& target,
                const std::vector<std::pair<std::string, std::string>>& headers,
                const std::string& body, CannedAnswer* answer);
    CannedAnswer key_answer() const;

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

// The IDENT of the first REQUEST with the given CMD in a request document, or "".
std::string request_ident(const std::string& request_document, const std::string& command);
