/*
 * Turns a request's headers into an access level and keeps the list of logged-in sessions. The
 * admin token is loaded once at creation; an empty one stands for open pages, and check then
 * answers without looking at the headers. Otherwise a bearer header decides alone, and the session
 * cookie is consulted when there is none. The token is not changed after construction and is read
 * without the lock, while the session list is read and altered only under mutex_.
 */
#include "admin/admin_auth.h"

#include <algorithm>
#include <fstream>

#include "commands.h"
#include "crypto/wipe.h"

namespace {

constexpr uint32_t kSessionBytes = 32;

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

bool same_secret(std::string_view presented, std::string_view secret) {
    if (secret.empty()) {
        // Besides refusing a match with nothing, this keeps the modulo below from dividing by
        // zero.
        return false;
    }
    // Unequal lengths start the result at 1, and OR can never clear it. So "abab" against "ab"
    // fails although the wrapped comparison finds no differing byte.
    volatile unsigned difference = presented.size() == secret.size() ? 0 : 1;
    for (size_t i = 0; i < presented.size(); ++i) {
        difference = difference | (static_cast<unsigned char>(presented[i]) ^
                                   static_cast<unsigned char>(secret[i % secret.size()]));
    }
    return difference == 0;
}

std::string cookie_value(std::string_view cookies, std::string_view name) {
    size_t at = 0;
    // When the last pair is reached, end is the header's size and at becomes size + 1, which ends
    // the loop. For "a=1; b=2" the pairs are "a=1" and "b=2". The first pair with the name wins.
    while (at <= cookies.size()) {
        size_t end = cookies.find(';', at);
        if (end == std::string_view::npos) {
            end = cookies.size();
        }
        const std::string_view pair = trimmed(cookies.substr(at, end - at));
        const size_t equals = pair.find('=');
        if (equals != std::string_view::npos && trimmed(pair.substr(0, equals)) == name) {
            return std::string(trimmed(pair.substr(equals + 1)));
        }
        at = end + 1;
    }
    return {};
}

bool loopback_host(std::string_view host) {
    // The bracketed form is tested before the port is cut off, because the cut below stops at the
    // first colon and would leave only "[".
    if (host == "[::1]" || host.rfind("[::1]:", 0) == 0) {
        return true;
    }
    const std::string_view name = host.substr(0, host.find(':'));
    if (name == "localhost") {
        return true;
    }
    if (name.rfind("127.", 0) != 0) {
        return false;
    }
    int dots = 0;
    for (char c : name) {
        if (c == '.') {
            ++dots;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return dots == 3;
}

std::unique_ptr<AdminAuth> AdminAuth::create(const std::string& token_file, std::string* error) {
    if (token_file.empty()) {
        return std::unique_ptr<AdminAuth>(new AdminAuth(std::string()));
    }
    std::ifstream in(token_file);
    std::string line;
    if (!in || !std::getline(in, line)) {
        *error = "cannot read the admin token from " + token_file;
        return nullptr;
    }
    std::string token(trimmed(line));
    crypt_wipe(line.data(), static_cast<uint32_t>(line.size()));
    // A blank first line must fail here: an AdminAuth built with an empty token would count as
    // open.
    if (token.empty()) {
        *error = token_file + " holds no admin token on its first line";
        return nullptr;
    }
    return std::unique_ptr<AdminAuth>(new AdminAuth(std::move(token)));
}

AdminAuth::~AdminAuth() {
    crypt_wipe(token_.data(), static_cast<uint32_t>(token_.size()));
}

bool AdminAuth::token_matches(std::string_view presented) const {
    return !open() && same_secret(presented, token_);
}

AdminAccess AdminAuth::check(const std::string& authorization, const std::string& cookies) {
    if (open()) {
        return AdminAccess::kOpen;
    }
    // The scheme's name is case-insensitive; what follows it is the token.
    constexpr std::string_view kBearer = "bearer ";
    // The size test comes first so that std::equal has seven characters to read. A bearer header
    // with a wrong token is denied outright, without falling back to the cookie.
    if (authorization.size() > kBearer.size() &&
        std::equal(kBearer.begin(), kBearer.end(), authorization.begin(),
                   [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b + 32 : b); })) {
        return token_matches(trimmed(std::string_view(authorization).substr(kBearer.size())))
                   ? AdminAccess::kBearer
                   : AdminAccess::kDenied;
    }
    const std::string session = cookie_value(cookies, kSessionCookie);
    return !session.empty() && session_valid(session) ? AdminAccess::kSession
                                                      : AdminAccess::kDenied;
}

bool AdminAuth::session_valid(const std::string& id) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    // Expired sessions are dropped before the comparison, so whatever is still in the list is
    // valid.
    sessions_.erase(std::remove_if(sessions_.begin(), sessions_.end(),
                                   [now](const Session& s) { return s.expires <= now; }),
                    sessions_.end());
    bool found = false;
    // Every session compared in full, so the time does not tell which, or how much, matched.
    for (const Session& session : sessions_) {
        // The call stands left of || so that an earlier match does not short-circuit it.
        found = same_secret(id, session.id) || found;
    }
    return found;
}

std::string AdminAuth::open_session() {
    std::string id = random_hex(kSessionBytes);
    if (id.empty()) {
        return id;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (sessions_.size() >= kMaxSessions) {
        // New sessions go to the back and share one lifetime, so the front is both the oldest and
        // the first to expire.
        sessions_.erase(sessions_.begin());
    }
    sessions_.push_back(Session{id, std::chrono::steady_clock::now() + kSessionLifetime});
    return id;
}

void AdminAuth::close_session(const std::string& cookies) {
    const std::string id = cookie_value(cookies, kSessionCookie);
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.erase(std::remove_if(sessions_.begin(), sessions_.end(),
                                   [&id](const Session& s) { return !id.empty() && s.id == id; }),
                    sessions_.end());
}
