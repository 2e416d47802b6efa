/*
 * Turns the command line into ServiceOptions and answers small questions about the result.
 * describe() lists every switch once, with its help text and the function that checks and stores
 * its value; service_help_text() and parse_service_options() both build on it, so help and parser
 * agree. A refused value is thrown from inside the parse and comes back as a false return with the
 * message in *error. Rules that join several switches are checked after the parse, once all values
 * are known. The remaining functions turn the options into store settings, match proxy addresses
 * and look up answer overrides.
 */
#include "options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdint>
#include <functional>
#include <memory>

#include "answer_codes.h"

namespace {

// listen() takes an int; anything larger than the system allows is cut down by it anyway.
constexpr uint32_t kMaxBacklog = 65535;

// Takes the whole text as one decimal number. A false return may still have changed *value: "12x"
// stores 12 and then fails because the x is left over. Callers that must keep the old value parse
// into a local first.
template <typename Number>
bool parse_number(const std::string& text, Number* value) {
    if (text.empty()) {
        return false;
    }
    // from_chars skips no spaces and takes no plus sign, and for an unsigned Number no minus sign.
    // A number too large for the type comes back as an error, not wrapped round.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

// A dotted IPv4 address of four plain decimals, in host order.
bool parse_ipv4(const std::string& text, uint32_t* address) {
    uint32_t value = 0;
    size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        // The last part runs to the end of the text, so "1.2.3.4.5" leaves "4.5" for it, which is
        // not a number and is refused. Fewer than three dots give npos and fail as well.
        const size_t end = part == 3 ? text.size() : text.find('.', start);
        uint32_t byte = 0;
        if (end == std::string::npos || !parse_number(text.substr(start, end - start), &byte) ||
            byte > 255 || end - start > 3) {
            return false;
        }
        value = value << 8 | byte;
        start = end + 1;
    }
    *address = value;
    return true;
}

// ADDRESS or ADDRESS/BITS.
bool parse_trusted_proxy(const std::string& text, TrustedProxy* proxy) {
    // Without a slash this is npos, and substr(0, npos) below takes the whole text as the address.
    const size_t slash = text.find('/');
    if (!parse_ipv4(text.substr(0, slash), &proxy->address)) {
        return false;
    }
    proxy->prefix = 32;
    return slash == std::string::npos ||
           (parse_number(text.substr(slash + 1), &proxy->prefix) && proxy->prefix <= 32);
}

// CMD=CODE or CMD=CODE,SCOPE
bool parse_override(const std::string& text, AnswerOverride* out) {
    // The command is everything before the first equals sign and may not be empty: "=5" is
    // refused.
    size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        return false;
    }
    out->command = text.substr(0, equals);
    std::string rest = text.substr(equals + 1);
    size_t comma = rest.find(',');
    // "SUBMIT=10006" takes the default scope and "SUBMIT=10006,COMMAND" the scope COMMAND. A comma
    // with nothing after it leaves an empty scope, which is refused rather than replaced by the
    // default.
    out->scope = comma == std::string::npos ? kScopeResult : rest.substr(comma + 1);
    if (out->scope.empty()) {
        return false;
    }
    // When there is no comma, substr(0, npos) is the whole rest, so one line serves both forms.
    return parse_number(rest.substr(0, comma), &out->code);
}

// Names are compared exactly, letter case included; an unknown one leaves *mode as it was.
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

// Leaves *sync untouched for anything but the two known words.
bool parse_sync(const std::string& text, StoreSync* sync) {
    if (text == "full" || text == "normal") {
        *sync = text == "full" ? StoreSync::kFull : StoreSync::kNormal;
        return true;
    }
    return false;
}

// ADDRESS:PORT, ADDRESS four decimal octets (or "localhost", taken as 127.0.0.1); a PORT alone
// is on loopback.
bool parse_listen(const std::string& text, std::string* address, int* port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        return parse_listen("127.0.0.1:" + text, address, port);
    }
    std::string host = text.substr(0, colon);
    uint32_t number = 0;
    // Port 0 passes, since it asks for a free port; 65536 does not.
    if (!parse_number(text.substr(colon + 1), &number) || number > 65535) {
        return false;
    }
    // No name is looked up: this one word is replaced by its address, and any other name fails the
    // octet check below.
    if (host == "localhost") {
        host = "127.0.0.1";
    }
    size_t at = 0;
    for (int octet = 0; octet < 4; ++octet) {
        // The same walk as in parse_ipv4, but here only the form matters and the address is kept
        // as text. An empty host, as in ":8080", finds no dot and is refused.
        const size_t end = octet < 3 ? host.find('.', at) : host.size();
        uint32_t value = 0;
        if (end == std::string::npos || end - at > 3 ||
            !parse_number(host.substr(at, end - at), &value) || value > 255) {
            return false;
        }
        at = end + 1;
    }
    *address = host;
    *port = static_cast<int>(number);
    return true;
}

bool is_loopback(const std::string& address) {
    return address.rfind("127.", 0) == 0;
}

// Printed ahead of the switches by make_usage(). The modes described here are also named in
// parse_service_options(), so a new mode has to be added in both places.
constexpr char kUsage[] =
    R"(usage: wom-service [serve] --db FILE|URI [--listen ADDRESS] [--port N] [options]
       wom-service list --db FILE|URI
       wom-service export --db FILE|URI [--format jsonl|xml] [--since TIME] [--after ID]
                          [--limit N]
       wom-service new-key-file --key-file FILE
       wom-service --help | --version

serve (the default) answers the protocol over HTTP at POST /vrsp/1.0 until it is stopped
with SIGINT or SIGTERM (SIGTERM lets the requests under way finish first), its metrics at
GET /metrics, and whether it is alive at GET /healthz and ready for traffic at GET /readyz.
Once listening it prints "listening on ADDRESS:PORT" on stdout, then "admin listening on
ADDRESS:PORT" when the admin pages are on.
list prints the stored submissions (wom-service list --help says more).
export writes the stored submissions in id order to stdout, one JSON object per line or one
XML document, and ends with the cursor: the last id written, which --after takes to go on
from there in a later run (wom-service export --help says more).
new-key-file makes a key file (mode 0600) for --key-file, to be copied to every machine of
one service.
)";
// The group names do two jobs: they tie a switch to its part of the help, and make_group() prints
// them as headings, all but this one.
constexpr char kSettingsGroup[] = "Settings";
constexpr char kExportGroup[] = "Switches of export";
constexpr char kMisbehaveGroup[] =
    "Switches that make the service misbehave on purpose, for testing clients";
// The help's columns: switches from 2, descriptions from 26, lines up to 94.
constexpr size_t kSwitchIndent = 2;
// Both widths count from the start of the line, so a description has 94 - 26 = 68 characters on
// each line.
constexpr size_t kTextColumn = 26;
constexpr size_t kLineWidth = 94;

// The help in the service's own layout: the usage, the settings, then the testing switches,
// each description wrapped in its column.
class HelpLayout : public CLI::Formatter {
  public:
    // This and the other overrides that return nothing drop the sections the usage text already
    // covers.
    std::string make_description(const CLI::App*) const override { return {}; }
    std::string make_usage(const CLI::App*, std::string) const override {
        return std::string(kUsage) + "\n";
    }
    std::string make_positionals(const CLI::App*) const override { return {}; }
    std::string make_footer(const CLI::App*) const override { return {}; }
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override {
        std::string text = CLI::Formatter::make_help(app, std::move(name), mode);
        // The layout ends with the last switch; the footer's line end would leave a blank one.
        while (text.size() > 1 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n') {
            text.pop_back();
        }
        return text;
    }
    std::string make_group(std::string group, bool,
                           std::vector<const CLI::Option*> options) const override {
        // The settings follow the usage directly and need no heading; the other groups start with
        // their name.
        std::string out = group == kSettingsGroup ? "" : group + ":\n";
        for (const CLI::Option* option : options) {
            out += make_option(option, false);
        }
        return out;
    }
    std::string make_option(const CLI::Option* option, bool) const override {
        std::string head(kSwitchIndent, ' ');
        // Takes the first long name, so each switch shown in the help must have one; "-h,--help"
        // appears as --help alone. MODE has none, but its empty group keeps it out of the help.
        head += "--" + option->get_lnames().front();
        if (!option->get_type_name().empty()) {
            head += " " + option->get_type_name();
        }
        std::string out;
        // At least one space must stay between switch and description. "  --db FILE|URI" is 15
        // characters and is padded to 26; "  --max-stored-per-hour BYTES" is 29, so it gets a line
        // to itself and the description starts on the next.
        if (head.size() + 1 > kTextColumn) {
            out = head + "\n";
            head.clear();
        }
        head.resize(kTextColumn, ' ');
        // Words wrapped to the line width, every line after the first in the text column.
        std::string line = head;
        // True while the current line holds no word yet. It keeps a space from going before the
        // first word, and lets a word wider than the column stand on its own line instead of
        // breaking lines without end.
        bool empty = true;
        for (const std::string& word : split_words(option->get_description())) {
            // The 1 is the space before the word. A line may be exactly 94 characters long; only
            // the 95th forces a break.
            if (!empty && line.size() + 1 + word.size() > kLineWidth) {
                out += line + "\n";
                line.assign(kTextColumn, ' ');
                empty = true;
            }
            line += (empty ? "" : " ") + word;
            empty = false;
        }
        return out + line + "\n";
    }

  private:
    static std::vector<std::string> split_words(const std::string& text) {
        std::vector<std::string> words;
        size_t start = 0;
        // Runs of spaces count as one gap, since the search goes on to the next character that is
        // not a space.
        while ((start = text.find_first_not_of(' ', start)) != std::string::npos) {
            // For the last word this is npos: substr() then stops at the end of the text, and the
            // next search from npos finds nothing, which ends the loop.
            size_t end = text.find(' ', start);
            words.push_back(text.substr(start, end - start));
            start = end;
        }
        return words;
    }
};

// A switch with a value, stored by take; a value take refuses ends the parse with "bad value
// for NAME: VALUE".
using TakeValue = std::function<bool(const std::string&)>;

// name goes to the library and into the lambda, so the message names the switch as the user typed
// it. Both lambda captures are copies, because the lambda runs during the parse, long after this
// call has returned.
CLI::Option* add_checked(CLI::App* app, const std::string& name, const char* type,
                         const std::string& description, const char* group, TakeValue take) {
    return app
        ->add_option_function<std::string>(
            name,
            [name, take](const std::string& text) {
                if (!take(text)) {
                    // ValidationError is a kind of ParseError, so the catch in
                    // parse_service_options() picks it up and turns it into the error text.
                    throw CLI::ValidationError("bad value for " + name + ": " + text);
                }
            },
            description)
        ->type_name(type)
        ->group(group);
}

// The same, for a switch that may be given again and again.
CLI::Option* add_repeated(CLI::App* app, const std::string& name, const char* type,
                          const std::string& description, const char* group, TakeValue take) {
    // Asking for a vector, together with TakeAll, overrides the keep-the-last default that
    // describe() sets for the other switches.
    return app
        ->add_option_function<std::vector<std::string>>(
            name,
            [name, take](const std::vector<std::string>& texts) {
                // Values are taken in the order given. Those before a bad one have already been
                // stored when the throw comes, which does no harm as the whole parse then fails.
                for (const std::string& text : texts) {
                    if (!take(text)) {
                        throw CLI::ValidationError("bad value for " + name + ": " + text);
                    }
                }
            },
            description)
        ->type_name(type)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->group(group);
}

// Takes a whole decimal number in [low, high], nothing else (no sign, prefix or exponent).
template <typename Number>
TakeValue decimal_in(Number* value, Number low, Number high) {
    // value is a pointer kept until the parse, so what it points at must live that long.
    return [value, low, high](const std::string& text) {
        // Parsed into a local, so a refused text leaves the default in *value untouched.
        Number number = 0;
        if (!parse_number(text, &number) || number < low || number > high) {
            return false;
        }
        *value = number;
        return true;
    };
}

// What the parser fills besides ServiceOptions.
struct Parsed {
    // Stays empty when no mode is given, which later means serve.
    std::string mode;
    bool help = false;
    bool version = false;
};

// Registers every switch on app. The lambdas keep the options and parsed pointers, so both must
// outlive the parse. Groups and switches appear in the help in the order they are added here. The
// defaults named in the descriptions are plain text; changing one in ServiceOptions means changing
// it here too.
void describe(CLI::App* app, ServiceOptions* options, Parsed* parsed) {
    app->set_help_flag();  // --help is ours, in the service's own layout
    app->formatter(std::make_shared<HelpLayout>());
    // A switch given twice keeps its last value, as it always did.
    app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Checked after the parse, so an unknown switch is named as such rather than as a mode.
    app->add_option("MODE", parsed->mode, "serve, list, export or new-key-file")->group("");

    const char* settings = kSettingsGroup;
    const char* export_group = kExportGroup;
    const char* misbehave = kMisbehaveGroup;
    // These constants have the same type as the fields they bound. decimal_in() deduces one Number
    // from all three arguments, and a bare 0 or 1 would be an int and fail to compile beside a
    // uint32_t pointer.
    const uint32_t kAny = UINT32_MAX;
    const uint32_t kOne = 1;
    const uint32_t kNone = 0;
    add_checked(app, "--db", "FILE|URI",
                "where the service keeps its records: a SQLite file, created with its schema on "
                "first use (one machine; several processes may share it), or a PostgreSQL "
                "database as a libpq URI, postgresql://[USER@]HOST[:PORT]/DATABASE, whose schema "
                "is made on first use (several processes on several machines share it). A "
                "password never goes in the URI: libpq reads it from ~/.pgpass or PGPASSFILE",
                settings, [options](const std::string& text) {
                    // An empty text is let through; parse_service_options() reports it as a
                    // missing --db.
                    options->db_path = text;
                    return true;
                });
    add_checked(app, "--key-file", "FILE",
                "the key that seals the private halves of the service's keys in the database: "
                "64 hex digits, readable by the service's user alone (make one with "
                "new-key-file). Required with PostgreSQL, the same file on every machine; with "
                "SQLite DB.key beside the file is made on first start when none is named",
                settings, [options](const std::string& text) {
                    // Only emptiness is checked here. The file is not opened during the parse, so
                    // a wrong name shows up later, when the key is needed.
                    options->key_file = text;
                    return !text.empty();
                });
    add_checked(app, "--pool-size", "N",
                "PostgreSQL connections this process keeps at most (default 16)", settings,
                decimal_in(&options->pool_size, kOne, 1000u));
    add_checked(app, "--statement-timeout", "MS",
                "PostgreSQL: longest a statement may run before the server cancels it and the "
                "request is answered 500 (default 10000)",
                settings, decimal_in(&options->statement_timeout_ms, kOne, kAny));
    add_checked(app, "--sync", "MODE",
                "what an acknowledged submission survives. full (the default): it is on the disk "
                "before the answer goes out, so it survives the process being killed and the "
                "machine losing power. normal: it survives the process being killed, but the last "
                "acknowledged submissions may be lost when the machine loses power or its system "
                "crashes",
                settings,
                [options](const std::string& text) { return parse_sync(text, &options->sync); });
    add_checked(app, "--listen", "ADDRESS", "IPv4 address to listen on (default 127.0.0.1)",
                settings, [options](const std::string& text) {
                    options->listen_address = text;
                    return true;
                });
    add_checked(app, "--port", "N", "port to listen on; 0 (the default) picks a free one", settings,
                [options](const std::string& text) {
                    // options->port is not a uint32_t, so the number is checked in a local first
                    // and converted once it is known to be at most 65535.
                    uint32_t port = 0;
                    if (!decimal_in(&port, kNone, 65535u)(text)) {
                        return false;
                    }
                    options->port = static_cast<int>(port);
                    return true;
                });
    add_checked(app, "--max-body", "BYTES",
                "largest request body read, however it is framed (default 4194304); larger ones "
                "get 413",
                settings, decimal_in(&options->max_body, kOne, kAny));
    add_checked(app, "--max-plain", "BYTES",
                "largest plain text a compressed body may announce (default 16777216); larger "
                "ones get an ERROR document with CODE 50002 before anything is inflated",
                settings, decimal_in(&options->max_plain, kOne, kAny));
    add_checked(app, "--max-plain-in-flight", "BYTES",
                "plain text of all requests under way at once (default 268435456); a request "
                "that would pass it waits a moment, then gets 503, which clients try again",
                settings,
                decimal_in(&options->max_plain_in_flight, uint64_t{1}, uint64_t{UINT64_MAX}));
    // The lower limit is 0, not 1, because 0 is a real setting here: it turns the bound off. The
    // uint64_t bounds match the wider field.
    add_checked(app, "--max-stored-per-hour", "BYTES",
                "payload bytes one user, and one client address, may have stored in one hour "
                "(default 67108864; 0: no bound); a SUBMIT past it is refused with CODE 10006 "
                "SCOPE COMMAND, which clients do not try again",
                settings,
                decimal_in(&options->max_stored_per_hour, uint64_t{0}, uint64_t{UINT64_MAX}));
    add_checked(app, "--max-connections", "N",
                "connections served at once (default 1024), each on its own thread; one more "
                "is closed at once",
                settings, decimal_in(&options->max_connections, kOne, kAny));
    add_checked(app, "--backlog", "N", "connections waiting to be accepted (default 512)", settings,
                decimal_in(&options->backlog, kOne, kMaxBacklog));
    add_checked(app, "--head-timeout", "SECONDS",
                "longest a request's line and headers may take to arrive, however slowly they "
                "drip (default 10)",
                settings, decimal_in(&options->head_timeout_s, kOne, kAny));
    add_checked(app, "--body-timeout", "SECONDS",
                "longest a request's body may take to arrive (default 60)", settings,
                decimal_in(&options->body_timeout_s, kOne, kAny));
    add_checked(app, "--read-timeout", "SECONDS",
                "longest wait for the next bytes of a request (default 5)", settings,
                decimal_in(&options->read_timeout_s, kOne, kAny));
    add_checked(app, "--keep-alive-timeout", "SECONDS",
                "longest wait for the next request on an open connection (default 2)", settings,
                decimal_in(&options->keep_alive_timeout_s, kOne, kAny));
    add_checked(app, "--thread-idle-timeout", "SECONDS",
                "how long a connection thread with nothing to do is kept before it ends and its "
                "memory is given back (default 10)",
                settings, decimal_in(&options->thread_idle_s, kOne, kAny));
    add_checked(app, "--drain-seconds", "SECONDS",
                "on SIGTERM, how long /readyz answers 503 while requests are still taken, so a "
                "proxy's health checks take the service out before it stops listening (default "
                "0; 2 behind the shipped haproxy configuration)",
                settings, decimal_in(&options->drain_s, kNone, 3600u));
    add_checked(app, "--stop-timeout", "SECONDS",
                "on SIGTERM, how long the requests under way may take to finish before the "
                "service exits anyway (default 15)",
                settings, decimal_in(&options->stop_timeout_s, kNone, kAny));
    add_repeated(app, "--trusted-proxy", "ADDRESS[/BITS]",
                 "an IPv4 address (or block) of a proxy in front of the service: from it, the "
                 "client's address for the journal and the per-address bound is taken from "
                 "X-Forwarded-For; from anyone else that header is ignored. Repeatable",
                 settings, [options](const std::string& text) {
                     // Filled apart from the list, so a refused text adds nothing to it.
                     TrustedProxy proxy;
                     if (!parse_trusted_proxy(text, &proxy)) {
                         return false;
                     }
                     options->trusted_proxies.push_back(proxy);
                     return true;
                 });
    add_checked(app, "--rotate-key-after", "N",
                "make a fresh key set after every N-th request this process answers (key "
                "requests and refused requests count)",
                settings, decimal_in(&options->rotate_key_after, kOne, kAny));
    add_checked(app, "--rotate-key-every", "SECONDS",
                "make a fresh key set when the newest is SECONDS old, once for all the processes "
                "that share the database",
                settings, decimal_in(&options->rotate_key_every_s, kOne, kAny));
    add_checked(app, "--key-generations", "N",
                "open bodies enciphered for any of the newest N key sets (default 3; 1 to 16); "
                "an older key gets the key-refused error envelope, after which clients fetch "
                "the new key and send again",
                settings, decimal_in(&options->key_generations, kOne, 16u));
    add_checked(app, "--key-poll", "SECONDS",
                "how often the key set is read from the database again (default 5); with "
                "PostgreSQL a rotation is also heard of at once",
                settings, decimal_in(&options->key_poll_s, kOne, kAny));
    add_checked(app, "--journal-days", "N",
                "remove journal rows older than N days (default 30; 0 keeps them)", settings,
                decimal_in(&options->journal_days, kNone, kAny));
    add_checked(app, "--journal-refused-rows", "N",
                "keep the rows of only the newest N refused requests (default 10000)", settings,
                decimal_in(&options->journal_refused_rows, kOne, kAny));

    add_checked(app, "--metrics", "on|off",
                "count requests, commands and commits and serve them at GET /metrics (default on)",
                settings, [options](const std::string& text) {
                    // Only the two exact words are taken; "yes" or "ON" is an error rather than a
                    // silent off.
                    if (text != "on" && text != "off") {
                        return false;
                    }
                    options->metrics = text == "on";
                    return true;
                });
    add_checked(app, "--admin-listen", "ADDRESS:PORT",
                "serve the read-only admin pages on a listener of their own (default off; a PORT "
                "alone is on 127.0.0.1, port 0 picks a free one). An address other than a "
                "loopback one needs --admin-token-file",
                settings, [options](const std::string& text) {
                    // Only the form is checked here. Whether the address needs a token file
                    // depends on another switch that may come later on the line, so that waits
                    // until the parse is over.
                    return parse_listen(text, &options->admin_address, &options->admin_port);
                });
    add_checked(app, "--admin-token-file", "FILE",
                "the admin pages ask for the token this file holds (its first line), as "
                "\"Authorization: Bearer TOKEN\" or through their login form",
                settings, [options](const std::string& text) {
                    options->admin_token_file = text;
                    return !text.empty();
                });
    add_checked(app, "--format", "FORMAT", "jsonl (the default) or xml", export_group,
                [options](const std::string& text) {
                    return parse_export_format(text, &options->export_request.format);
                });
    add_checked(app, "--since", "TIME",
                "only submissions received at or after TIME (YYYY-MM-DD or "
                "YYYY-MM-DDTHH:MM:SSZ, UTC)",
                export_group, [options](const std::string& text) {
                    return parse_export_time(text, &options->export_request.since);
                });
    add_checked(app, "--after", "ID",
                "only submissions whose id is above ID (the cursor an earlier export "
                "ended with)",
                export_group, [options](const std::string& text) {
                    uint64_t id = 0;
                    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
                    // Ids are handed on as int64_t, so 9223372036854775807 is the largest
                    // accepted; without this limit the cast below would turn a larger number
                    // negative. 0 is allowed.
                    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
                        id > static_cast<uint64_t>(INT64_MAX)) {
                        return false;
                    }
                    options->export_request.after = static_cast<int64_t>(id);
                    return true;
                });
    add_checked(app, "--limit", "N", "at most N submissions in this run (default: all)",
                export_group, [options](const std::string& text) {
                    uint32_t limit = 0;
                    // 0 is refused, so a run without a bound is had only by leaving the switch
                    // out.
                    if (!parse_number(text, &limit) || limit == 0) {
                        return false;
                    }
                    options->export_request.limit = limit;
                    return true;
                });

    add_repeated(app, "--answer-code", "CMD=CODE[,SCOPE]",
                 "answer every command CMD (REGISTER, HELLO, SUBMIT, ...) with CODE and SCOPE "
                 "(default RESULT) instead of carrying it out; repeatable",
                 misbehave, [options](const std::string& text) {
                     // Entries are kept in the order given, and find_answer_override() returns the
                     // first match. Naming a command twice therefore keeps the first code, unlike
                     // the single-value switches, where the last wins.
                     AnswerOverride entry;
                     if (!parse_override(text, &entry)) {
                         return false;
                     }
                     options->answer_overrides.push_back(entry);
                     return true;
                 });
    add_checked(app, "--error-form", "CODE",
                "answer every request document with an ERROR document holding CODE", misbehave,
                [options](const std::string& text) {
                    uint32_t code = 0;
                    if (!parse_number(text, &code)) {
                        return false;
                    }
                    options->error_form_code = code;
                    return true;
                });
    add_checked(app, "--checksums", "MODE",
                "check values in the answers' headers: none (default), good, bad-compression or "
                "bad-encryption (a wrong value for that layer)",
                misbehave, [options](const std::string& text) {
                    return parse_checksums(text, &options->checksums);
                });
    add_checked(app, "--send-rnd", "TEXT",
                "add rnd=TEXT to the X-QV-Encryption-Accept header of every answer", misbehave,
                [options](const std::string& text) {
                    // The value rides inside a header parameter list.
                    if (text.empty() || text.find_first_of(";\r\n") != std::string::npos) {
                        return false;
                    }
                    options->send_rnd = text;
                    return true;
                });
    add_checked(app, "--delay-ms", "N", "wait N milliseconds before every protocol answer",
                misbehave, decimal_in(&options->delay_ms, kNone, kAny));
    // Flags take no value and are written straight to their bool, without a checking function.
    app->add_flag("--close-early", options->close_early,
                  "send the headers and half of every protocol answer's body, then drop the "
                  "connection")
        ->group(misbehave);
    // Only recorded during the parse; parse_service_options() looks at it first thing afterwards.
    app->add_flag("-h,--help", parsed->help, "this text")->group(misbehave);
    // Answered before the parse (main); here so that the help lists it.
    app->add_flag("--version", parsed->version, "print the service's version and exit")
        ->group(misbehave);
}

}  // namespace

// Builds the parser for its help alone. Nothing is parsed, so the local options and parsed are
// never filled; they are there because describe() needs something to point at.
std::string service_help_text() {
    CLI::App app{"", "wom-service"};
    ServiceOptions options;
    Parsed parsed;
    describe(&app, &options, &parsed);
    return app.help();
}

// Fills *options from the command line, or returns false with *error set. After a false return
// *options may be partly filled and is not to be used.
bool parse_service_options(int argc, const char* const* argv, ServiceOptions* options,
                           std::string* error) {
    *options = ServiceOptions{};
    CLI::App app{"", "wom-service"};
    Parsed parsed;
    describe(&app, options, &parsed);
    try {
        // Runs the checking functions too, so a bad value is reported even when --help is on the
        // same line.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& failure) {
        *error = failure.what();
        return false;
    }
    // Tested before the required switches, so "wom-service --help" works without --db.
    if (parsed.help) {
        options->mode = ServiceMode::kHelp;
        return true;
    }
    // Tested before --db as well, so a mistyped mode is named rather than hidden behind a
    // complaint about the database.
    if (!parsed.mode.empty() && parsed.mode != "serve" && parsed.mode != "list" &&
        parsed.mode != "export" && parsed.mode != "new-key-file") {
        *error = "unknown command " + parsed.mode + " (serve, list, export or new-key-file)";
        return false;
    }
    // An empty mode falls through to kServe together with "serve"; unknown words have been refused
    // above.
    options->mode = parsed.mode == "list"           ? ServiceMode::kList
                    : parsed.mode == "export"       ? ServiceMode::kExport
                    : parsed.mode == "new-key-file" ? ServiceMode::kNewKeyFile
                                                    : ServiceMode::kServe;
    // This mode uses no database, so it leaves before --db is asked for.
    if (options->mode == ServiceMode::kNewKeyFile) {
        if (options->key_file.empty()) {
            *error = "new-key-file needs --key-file FILE";
            return false;
        }
        return true;
    }
    if (options->db_path.empty()) {
        *error = "--db FILE or --db URI is required";
        return false;
    }
    StoreKind kind = StoreKind::kSqlite;
    // store_kind_of writes its own message to error, which is passed on unchanged.
    if (!store_kind_of(options->db_path, &kind, error)) {
        return false;
    }
    // Only serve is held to this: list and export open the store through service_store_settings(),
    // which carries no key file.
    if (kind == StoreKind::kPostgres && options->key_file.empty() &&
        options->mode == ServiceMode::kServe) {
        *error =
            "--key-file FILE is required with PostgreSQL: every process of the service needs the "
            "same key to open the key set in the database";
        return false;
    }
    // Anyone who can reach the address could read every submission: off loopback, the pages
    // are only served behind a token.
    if (!options->admin_address.empty() && !is_loopback(options->admin_address) &&
        options->admin_token_file.empty()) {
        *error = "--admin-listen " + options->admin_address +
                 " is not a loopback address: it needs --admin-token-file";
        return false;
    }
    return true;
}

// Copies just the four options that concern the store, so serving, listing and exporting can open
// it the same way.
StoreSettings service_store_settings(const ServiceOptions& options) {
    StoreSettings settings;
    settings.db = options.db_path;
    settings.sync = options.sync;
    settings.pool_size = options.pool_size;
    settings.statement_timeout_ms = options.statement_timeout_ms;
    return settings;
}

// Tells whether address lies in one of the --trusted-proxy blocks. An address that is not dotted
// IPv4 is not trusted, and with no blocks given none is.
bool is_trusted_proxy(const ServiceOptions& options, const std::string& address) {
    uint32_t value = 0;
    if (!parse_ipv4(address, &value)) {
        return false;
    }
    for (const TrustedProxy& proxy : options.trusted_proxies) {
        // /8 gives 0xFF000000 and /32 gives all ones. /0 is set apart because shifting a 32-bit
        // value by 32 is undefined in C++; its mask of 0 matches every address.
        const uint32_t mask = proxy.prefix == 0 ? 0 : ~uint32_t{0} << (32 - proxy.prefix);
        if ((value & mask) == (proxy.address & mask)) {
            return true;
        }
    }
    return false;
}

// Returns a pointer into options.answer_overrides, good only while options lives and that list is
// unchanged. Null means the command has no override. Names are compared exactly, letter case
// included, so "submit" does not match an entry for SUBMIT.
const AnswerOverride* find_answer_override(const ServiceOptions& options,
                                           const std::string& command) {
    for (const AnswerOverride& entry : options.answer_overrides) {
        if (entry.command == command) {
            return &entry;
        }
    }
    return nullptr;
}
