#include "options.h"

#include <charconv>
#include <cstring>

#include "answer_codes.h"

namespace {

// listen() takes an int; anything larger than the system allows is cut down by it anyway.
constexpr uint32_t kMaxBacklog = 65535;

bool parse_number(const std::string& text, uint32_t* value) {
    if (text.empty()) {
        return false;
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

// CMD=CODE or CMD=CODE,SCOPE
bool parse_override(const std::string& text, AnswerOverride* out) {
    size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        return false;
    }
    out->command = text.substr(0, equals);
    std::string rest = text.substr(equals + 1);
    size_t comma = rest.find(',');
    out->scope = comma == std::string::npos ? kScopeResult : rest.substr(comma + 1);
    if (out->scope.empty()) {
        return false;
    }
    return parse_number(rest.substr(0, comma), &out->code);
}

bool parse_checksums(const std::string& text, ChecksumMode* mode) {
    struct Name {
        const char* name;
        ChecksumMode mode;
    };
    static constexpr Name kNames[] = {
        {"none", ChecksumMode::kNone},
        {"good", ChecksumMode::kGood},
        {"bad-compression", ChecksumMode::kBadCompression},
        {"bad-encryption", ChecksumMode::kBadEncryption},
    };
    for (const Name& entry : kNames) {
        if (text == entry.name) {
            *mode = entry.mode;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string service_help_text() {
    return R"(usage: wom-service [serve] --db FILE [--listen ADDRESS] [--port N] [options]
       wom-service list --db FILE
       wom-service --help

serve (the default) answers the protocol over HTTP at POST /vrsp/1.0 until it is stopped
with SIGINT or SIGTERM. Once listening it prints "listening on ADDRESS:PORT" on stdout.
list prints the stored submissions.

  --db FILE               SQLite database; created with its schema on first use
  --listen ADDRESS        IPv4 address to listen on (default 127.0.0.1)
  --port N                port to listen on; 0 (the default) picks a free one
  --max-body BYTES        largest request body read, however it is framed (default 4194304);
                          larger ones get 413
  --max-plain BYTES       largest plain text a compressed body may announce (default
                          16777216); larger ones get an ERROR document with CODE 50002
                          before anything is inflated
  --max-connections N     connections served at once (default 1024), each on its own thread
  --backlog N             connections waiting to be accepted (default 512)
  --read-timeout SECONDS  longest wait for the next bytes of a request (default 5)
  --keep-alive-timeout SECONDS
                          longest wait for the next request on an open connection (default 2)
  --journal-days N        remove journal rows older than N days (default 30; 0 keeps them)
  --journal-refused-rows N
                          keep the rows of only the newest N refused requests (default 10000)

Switches that make the service misbehave on purpose, for testing clients:
  --rotate-key-after N    make a fresh key pair after every N-th request (key requests and
                          refused requests count); a body still enciphered for the old key is
                          answered with the key-refused error envelope
  --answer-code CMD=CODE[,SCOPE]
                          answer every command CMD (REGISTER, HELLO, SUBMIT, ...) with CODE
                          and SCOPE (default RESULT) instead of carrying it out; repeatable
  --error-form CODE       answer every request document with an ERROR document holding CODE
  --checksums MODE        check values in the answers' headers: none (default), good,
                          bad-compression or bad-encryption (a wrong value for that layer)
  --send-rnd TEXT         add rnd=TEXT to the X-QV-Encryption-Accept header of every answer
  --delay-ms N            wait N milliseconds before every protocol answer
  --close-early           send the headers and half of every protocol answer's body, then
                          drop the connection
  --help                  this text
)";
}

bool parse_service_options(int argc, const char* const* argv, ServiceOptions* options,
                           std::string* error) {
    *options = ServiceOptions{};
    int index = 1;
    if (index < argc && std::strcmp(argv[index], "list") == 0) {
        options->mode = ServiceMode::kList;
        ++index;
    } else if (index < argc && std::strcmp(argv[index], "serve") == 0) {
        ++index;
    }
    for (; index < argc; ++index) {
        std::string name = argv[index];
        if (name == "--help" || name == "-h") {
            options->mode = ServiceMode::kHelp;
            return true;
        }
        if (name == "--close-early") {
            options->close_early = true;
            continue;
        }
        if (index + 1 >= argc) {
            *error =
                name.rfind("--", 0) == 0 ? name + " needs a value" : "unknown argument " + name;
            return false;
        }
        std::string value = argv[++index];
        uint32_t number = 0;
        bool ok = true;
        if (name == "--db") {
            options->db_path = value;
        } else if (name == "--listen") {
            options->listen_address = value;
        } else if (name == "--port") {
            ok = parse_number(value, &number) && number <= 65535;
            options->port = static_cast<int>(number);
        } else if (name == "--max-body") {
            ok = parse_number(value, &options->max_body) && options->max_body > 0;
        } else if (name == "--max-plain") {
            ok = parse_number(value, &options->max_plain) && options->max_plain > 0;
        } else if (name == "--max-connections") {
            ok = parse_number(value, &options->max_connections) && options->max_connections > 0;
        } else if (name == "--backlog") {
            ok = parse_number(value, &options->backlog) && options->backlog > 0 &&
                 options->backlog <= kMaxBacklog;
        } else if (name == "--read-timeout") {
            ok = parse_number(value, &options->read_timeout_s) && options->read_timeout_s > 0;
        } else if (name == "--keep-alive-timeout") {
            ok = parse_number(value, &options->keep_alive_timeout_s) &&
                 options->keep_alive_timeout_s > 0;
        } else if (name == "--journal-days") {
            ok = parse_number(value, &options->journal_days);
        } else if (name == "--journal-refused-rows") {
            ok = parse_number(value, &options->journal_refused_rows) &&
                 options->journal_refused_rows > 0;
        } else if (name == "--rotate-key-after") {
            ok = parse_number(value, &options->rotate_key_after) && options->rotate_key_after > 0;
        } else if (name == "--answer-code") {
            AnswerOverride entry;
            ok = parse_override(value, &entry);
            options->answer_overrides.push_back(entry);
        } else if (name == "--error-form") {
            ok = parse_number(value, &number);
            options->error_form_code = number;
        } else if (name == "--checksums") {
            ok = parse_checksums(value, &options->checksums);
        } else if (name == "--send-rnd") {
            // The value rides inside a header parameter list.
            ok = !value.empty() && value.find_first_of(";\r\n") == std::string::npos;
            options->send_rnd = value;
        } else if (name == "--delay-ms") {
            ok = parse_number(value, &options->delay_ms);
        } else {
            *error = "unknown option " + name;
            return false;
        }
        if (!ok) {
            *error = "bad value for " + name + ": " + value;
            return false;
        }
    }
    if (options->db_path.empty()) {
        *error = "--db FILE is required";
        return false;
    }
    return true;
}

const AnswerOverride* find_answer_override(const ServiceOptions& options,
                                           const std::string& command) {
    for (const AnswerOverride& entry : options.answer_overrides) {
        if (entry.command == command) {
            return &entry;
        }
    }
    return nullptr;
}
