// Who may read the admin pages: whoever presents the operator's token, as
// "Authorization: Bearer TOKEN" (scripts) or through the login form, which hands back a
// session cookie (a person's browser). Without a token file the pages are open, which the
// options allow on a loopback address only; then only requests that name a loopback host are
// answered, so a page elsewhere cannot reach them through a name it points at 127.0.0.1.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/checked.h"

inline constexpr const char* kSessionCookie = "wom_admin_session";
// How long a login lasts, and how many may be open at once (the oldest goes first).
inline constexpr std::chrono::hours kSessionLifetime{12};
inline constexpr size_t kMaxSessions = 64;

enum class AdminAccess {
    kDenied,   // no token, a wrong one, or an unknown or expired session
    kOpen,     // no token is asked for
    kBearer,   // the token in an Authorization header
    kSession,  // a session cookie from the login form
};

class AdminAuth {
  public:
    WOM_WUR static std::unique_ptr<AdminAuth> create(const std::string& token_file,
                                                     std::string* error);
    /* token_file empty: open pages. Otherwise the token is the file's first line, without its
       line end and the blanks around it; null with *error set when the file cannot be read or
       that line is empty. */
    ~AdminAuth();
    AdminAuth(const AdminAuth&) = delete;
    AdminAuth& operator=(const AdminAuth&) = delete;

    // Whether the pages ask for no token at all.
    bool open() const { return token_.empty(); }

    AdminAccess check(const std::string& authorization, const std::string& cookies);
    /* The access the request's Authorization and Cookie headers (empty when absent) give. */
    bool token_matches(std::string_view presented) const;
    /* Whether presented is the token, compared in time that depends on presented's length
       alone. False when the pages are open (there is no token to log in with). */
    std::string open_session();
    /* A new session for a person who presented the token: the cookie's value (random, 64 hex
       digits), or empty when no random bytes could be had. */
    void close_session(const std::string& cookies);
    /* Ends the session the Cookie header names, if any. */

  private:
    struct Session {
        std::string id;
        std::chrono::steady_clock::time_point expires;
    };

    explicit AdminAuth(std::string token) : token_(std::move(token)) {}
    bool session_valid(const std::string& id);

    std::string token_;
    std::mutex mutex_;
    std::vector<Session> sessions_;  // oldest first
};

bool same_secret(std::string_view presented, std::string_view secret);
/* Whether presented equals secret (a non-empty secret), looking at every byte of presented
   whatever the secret holds, so the time taken tells nothing of how much of it matched. */
std::string cookie_value(std::string_view cookies, std::string_view name);
/* The value of the cookie name in a Cookie header, or empty. */
bool loopback_host(std::string_view host);
/* Whether a Host header names this machine's loopback: "localhost", 127.x.x.x or [::1], with
   or without a port. */
