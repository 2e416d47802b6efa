#include "commands.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "answer_codes.h"
#include "crypto/rand.h"
#include "platform/encoding.h"
#include "platform/strings.h"

namespace {

// Sizes in random bytes; as hex text each is twice as long, so 8 bytes become 16 digits.
constexpr uint32_t kUserIdentBytes = 8;
constexpr uint32_t kUserTagBytes = 16;
constexpr uint32_t kSessionBytes = 16;

// Turns a missing attribute or text into an empty string, so callers need only test empty().
std::string text_or_empty(const char* text) {
    return text ? text : "";
}

std::string child_text(const uXMLElement* element, const char* path) {
    return text_or_empty(uXMLGetTextByPath(element, path));
}

// Who a document's HELLO says is talking, once checked against the store.
struct Caller {
    // This default is the answer for a missing HELLO and for one without a client ident.
    uint32_t code = kAnswerUnknownClient;  // kAnswerOk when the identity was accepted
    std::string client_ident;
    UserRecord user;
    std::string session_id;
};

// The store's part of a HELLO: the user looked up and checked, the session kept or made.
StoreStatus identify(const uXMLElement* hello, StoreTransaction& store, Caller* caller) {
    std::string user_ident = child_text(hello, "USER/IDENT");
    std::string user_tag = child_text(hello, "USER/IDENT_TAG");
    std::optional<UserRecord> user;
    if (!user_ident.empty()) {
        StoreStatus found = store.find_user(user_ident, &user);
        if (!found.ok) {
            return found;
        }
    }
    // A user belongs to the client it was registered for.
    if (!user || user->tag != user_tag || user->client_ident != caller->client_ident) {
        caller->code = kAnswerUnknownUser;
        return {};
    }
    caller->user = *user;

    std::string presented = child_text(hello, "SESSION_ID");
    std::optional<SessionRecord> session;
    if (!presented.empty()) {
        StoreStatus found = store.find_session(presented, &session);
        if (!found.ok) {
            return found;
        }
    }
    if (session && session->user_id == caller->user.id) {
        caller->session_id = session->id;
        // The session is good whether or not its last use could be noted.
        (void)store.touch_session(session->id);
    } else {
        SessionRecord fresh;
        fresh.id = random_hex(kSessionBytes);
        fresh.user_id = caller->user.id;
        if (fresh.id.empty()) {
            return StoreStatus::failure("no random bytes for a session");
        }
        StoreStatus added = store.add_session(&fresh);
        if (!added.ok) {
            return added;
        }
        caller->session_id = fresh.id;
    }
    caller->code = kAnswerOk;
    return {};
}

Caller check_hello(const uXMLElement* hello, StoreTransaction& store) {
    Caller caller;
    if (!hello) {
        return caller;
    }
    caller.client_ident = child_text(hello, "CLIENT/IDENT");
    if (caller.client_ident.empty()) {
        return caller;
    }
    if (!store.command([&] { return identify(hello, store, &caller); }).ok) {
        caller = Caller{};
        caller.code = kAnswerStoreFailure;
    }
    return caller;
}

bool is_hello(const uXMLElement* request) {
    return text_or_empty(uXMLGetAttr(request, "CMD")) == "HELLO";
}

// The journal's view of a document: the first commands by name and code, then only how many
// more there were, so a document of a million commands still leaves a short line.
class SummaryWriter {
  public:
    explicit SummaryWriter(std::string* out) : out_(out) {}

    void add(const std::string& entry) {
        // The 1 is for the separating space and is counted for the first entry too. Each entry is
        // tested on its own, so a short one may still fit after a longer one was left out.
        if (out_->size() + 1 + entry.size() > kSummaryCommandRoom) {
            ++left_out_;
            return;
        }
        if (!out_->empty()) {
            out_->push_back(' ');
        }
        // Command names come from outside; a line break in one must not forge a log line.
        for (char c : entry) {
            // Where char is signed, bytes from 0x80 up would be negative without the cast and be
            // replaced like control characters.
            const auto byte = static_cast<unsigned char>(c);
            out_->push_back(byte < ' ' || byte == 0x7F ? '?' : c);
        }
    }
    void finish() {
        if (left_out_ != 0) {
            *out_ += " (+" + std::to_string(left_out_) + " more)";
        }
    }

  private:
    // Borrowed from the caller and not cleared; text already in it counts against the room.
    std::string* out_;
    uint64_t left_out_ = 0;
};

uXMLElement* new_response(const char* ident, uint32_t code, const char* scope) {
    uXMLElement* response = uXMLCreateElement("RESPONSE", nullptr);
    if (!response) {
        return nullptr;
    }
    uint32_t rc = uXMLSetAttr(response, "IDENT", ident);
    rc = uXMLSetULongAttrIfOk(response, rc, "CODE", code);
    rc = uXMLSetAttrIfOk(response, rc, "SCOPE", scope);
    // The release is relied on to reset the pointer, so a failed build returns null.
    if (rc != 0) {
        uXMLReleaseElement(&response);
    }
    return response;
}

uint32_t register_user(const uXMLElement* request, StoreTransaction& store, uXMLElement* response) {
    UserRecord user;
    user.client_ident = child_text(request, "CLIENT/IDENT");
    user.client_tag = child_text(request, "CLIENT/IDENT_TAG");
    user.app_version = child_text(request, "CLIENT/APP_VER");
    if (user.client_ident.empty()) {
        return kAnswerUnknownClient;
    }
    user.ident = random_hex(kUserIdentBytes);
    user.tag = random_hex(kUserTagBytes);
    if (user.ident.empty() || user.tag.empty() ||
        !store.command([&] { return store.add_user(&user); }).ok) {
        return kAnswerStoreFailure;
    }
    uXMLElement* block = nullptr;
    uint32_t rc = uXMLAddNewChildIfOk(response, 0, "USER", nullptr, &block);
    rc = uXMLAddNewChildIfOk(block, rc, "IDENT", user.ident.c_str(), nullptr);
    rc = uXMLAddNewChildIfOk(block, rc, "IDENT_TAG", user.tag.c_str(), nullptr);
    return rc == 0 ? kAnswerOk : kAnswerStoreFailure;
}

// Counts a payload's bytes against the hourly bounds of its user and address; a failure that
// sets *over when either would pass the bound (the command is then undone, counts included).
StoreStatus count_stored(StoreTransaction& store, const ServiceOptions& options,
                         const std::string& user, const std::string& client, size_t bytes,
                         bool* over) {
    const uint64_t bound = options.max_stored_per_hour;
    if (bound == 0) {
        return {};
    }
    for (const std::string& who : {"user " + user, client.empty() ? "" : "address " + client}) {
        if (who.empty()) {
            continue;
        }
        uint64_t this_hour = 0;
        StoreStatus counted = store.add_stored_bytes(who, bytes, &this_hour);
        if (!counted.ok) {
            return counted;
        }
        if (this_hour > bound) {
            *over = true;
            return StoreStatus::failure(who + " is over its hourly bound");
        }
    }
    return {};
}

uint32_t store_submission(const uXMLElement* request, const Caller& caller, StoreTransaction& store,
                          const ServiceOptions& options, const std::string& client) {
    if (caller.code != kAnswerOk) {
        return caller.code;
    }
    const uXMLElement* data = uXMLFindChild(request, "DATA");
    const char* payload = uXMLGetText(data);
    const char* type = uXMLGetAttr(data, "TYPE");
    if (!data || !payload || !type) {
        return kAnswerBadInput;
    }
    SubmissionRecord submission;
    submission.client_ident = caller.client_ident;
    submission.user_ident = caller.user.ident;
    submission.session_id = caller.session_id;
    submission.request_ident = text_or_empty(uXMLGetAttr(request, "IDENT"));
    submission.data_type = type;
    submission.subtype = text_or_empty(uXMLGetAttr(data, "SUBTYPE"));
    submission.submit_ident = text_or_empty(uXMLGetAttr(data, "IDENT"));
    submission.encoding = text_or_empty(uXMLGetAttr(data, "ENCODING"));
    bool over = false;
    // Stored straight from the parsed tree: a large payload is not copied once more.
    const bool stored =
        store
            .command([&] {
                StoreStatus counted = count_stored(store, options, caller.user.ident, client,
                                                   std::strlen(payload), &over);
                return counted.ok ? store.add_submission(&submission, payload) : counted;
            })
            .ok;
    return stored ? kAnswerOk : over ? kAnswerRefused : kAnswerStoreFailure;
}

}  // namespace

std::string random_hex(uint32_t count) {
    std::vector<uint8_t> bytes(count);
    // One more than the digits: a count of 8 needs 17 characters here, and the resize below cuts
    // the last one off.
    std::string text(2 * count + 1, '\0');
    if (rand_bytes(bytes.data(), count) != 0) {
        return {};
    }
    plat_hex_encode(bytes.data(), count, text.data(), static_cast<uint32_t>(text.size()));
    text.resize(2 * count);
    return text;
}

uXMLElement* make_error_form(uint32_t code) {
    uXMLElement* root = uXMLCreateElement("ERROR", nullptr);
    std::string digits = std::to_string(code);
    // A form without its CODE is not handed out; the caller gets null instead.
    if (root && uXMLAddNewChildIfOk(root, 0, "CODE", digits.c_str(), nullptr) != 0) {
        uXMLReleaseElement(&root);
    }
    return root;
}

uXMLElement* answer_request_document(const uXMLElement* requests, StoreTransaction& store,
                                     const ServiceOptions& options, const std::string& client,
                                     std::string* summary, CommandTally* tally) {
    CommandTally counted;
    std::vector<const uXMLElement*> commands;
    for (const uXMLElement* child = requests->first_child; child; child = child->next_sibling) {
        if (plat_strcmp(uXMLGetName(child), "REQUEST") == 0) {
            commands.push_back(child);
        }
    }
    // A HELLO rides after the commands it vouches for, so identity is settled first, and every
    // HELLO on its own: one that checks out lends nothing to one that does not. A command is
    // vouched for by the first HELLO after it, or by the last one when none follows.
    std::vector<Caller> callers;
    std::vector<size_t> vouched_by(commands.size(), SIZE_MAX);
    for (size_t i = 0; i < commands.size(); ++i) {
        if (is_hello(commands[i])) {
            vouched_by[i] = callers.size();
            callers.push_back(check_hello(commands[i], store));
        }
    }
    size_t next_hello = callers.empty() ? SIZE_MAX : callers.size() - 1;
    for (size_t i = commands.size(); i-- > 0;) {
        if (vouched_by[i] != SIZE_MAX) {
            next_hello = vouched_by[i];
        }
        vouched_by[i] = next_hello;
    }
    const Caller nobody;

    uXMLElement* responses = uXMLCreateElement("RESPONSES", nullptr);
    if (!responses) {
        return nullptr;
    }
    SummaryWriter written(summary);
    for (size_t i = 0; i < commands.size(); ++i) {
        const uXMLElement* request = commands[i];
        const Caller& caller = vouched_by[i] == SIZE_MAX ? nobody : callers[vouched_by[i]];
        std::string command = text_or_empty(uXMLGetAttr(request, "CMD"));
        const char* ident = uXMLGetAttr(request, "IDENT");
        const AnswerOverride* forced = find_answer_override(options, command);
        uXMLElement* response = forced ? new_response(ident, forced->code, forced->scope.c_str())
                                       : new_response(ident, kAnswerOk, kScopeResult);
        if (!response) {
            uXMLReleaseElement(&responses);
            return nullptr;
        }
        uint32_t code = kAnswerOk;
        if (forced) {
            code = forced->code;
        } else if (command == "REGISTER") {
            code = register_user(request, store, response);
        } else if (command == "HELLO") {
            code = caller.code;
            if (code == kAnswerOk && uXMLAddNewChildIfOk(response, 0, "SESSION_ID",
                                                         caller.session_id.c_str(), nullptr) != 0) {
                code = kAnswerStoreFailure;
            }
        } else if (command == "SUBMIT") {
            code = store_submission(request, caller, store, options, client);
        } else {
            code = kAnswerUnknownCommand;
        }
        if (!forced && code != kAnswerOk) {
            // A failed command carries no output, only its code.
            uXMLReleaseElement(&response);
            response =
                new_response(ident, code, code == kAnswerRefused ? kScopeCommand : kScopeResult);
        }
        if (!response || uXMLAddChild(responses, response) != 0) {
            uXMLReleaseElement(&response);
            uXMLReleaseElement(&responses);
            return nullptr;
        }
        written.add((command.empty() ? "?" : command) + "=" + std::to_string(code));
        counted.count(command, code);
        if (!forced && code == kAnswerOk) {
            counted.registrations += command == "REGISTER" ? 1 : 0;
            counted.submissions_stored += command == "SUBMIT" ? 1 : 0;
        }
    }
    written.finish();
    if (tally) {
        *tally = counted;
    }
    return responses;
}
