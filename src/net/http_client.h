// A small HTTP/1.0 client: one request per connection, optional proxy with Basic proxy
// authorisation, the response head recorded as text, the body handed on in pieces, Location
// answers followed.
#pragma once

#include <cstdint>

#include "net/socket_layer.h"
#include "platform/checked.h"

inline constexpr uint32_t kHttpMethodGet = 0;
inline constexpr uint32_t kHttpMethodPost = 1;

// Strings are zero-terminated and borrowed from the caller for the length of one call.
// Every field has its empty value by default, so a set-up names only the fields it uses.
struct HttpRequestInfo {
    uint32_t method = 0;                   // kHttpMethodGet or kHttpMethodPost
    const uint8_t* body = nullptr;         // may be null
    uint32_t body_length = 0;              // 0 for none
    const char* proxy_host = nullptr;      // empty or null: direct connection
    uint32_t proxy_port = 0;               // used as a 16-bit port
    const char* proxy_user = nullptr;      // empty or null: no proxy authorisation
    const char* proxy_password = nullptr;  // may be null
    const char* user_agent = nullptr;      // null: no User-Agent line
    const char* content_type = nullptr;    // null: no Content-Type line
    const char* extra_headers = nullptr;   // ready-made lines ending in CR LF, appended verbatim
};

// Room for a connect host or a Host value, terminator included.
inline constexpr uint32_t kHttpHostRoom = 256;
// The header-text buffer http_fetch records the response head in.
inline constexpr uint32_t kHttpHeaderTextRoom = 4096;
// Location answers followed before the chain is refused with kNetTooManyRedirects.
inline constexpr uint32_t kHttpMaxRedirects = 10;
// The largest body http_fetch collects; more is refused like a buffer that cannot grow.
inline constexpr uint32_t kHttpMaxBodyBytes = 64u * 1024u * 1024u;

// Events a transfer hands its handler.
inline constexpr uint32_t kHttpEventHeaderLine = 4;     // data: the line, count: its length
inline constexpr uint32_t kHttpEventBody = 5;           // data: the bytes, count: how many
inline constexpr uint32_t kHttpEventContentLength = 6;  // data: null, count: announced length
inline constexpr uint32_t kHttpEventStatus = 7;         // data: status text, count: status code

// Returns 0 to continue. For the status event, exactly 1 refuses; for the others any non-zero.
using HttpHandler = uint32_t (*)(void* state, uint32_t kind, const void* data, uint32_t count);
// Sees every event http_fetch's body collector sees; it cannot refuse.
using HttpObserver = void (*)(void* state, uint32_t kind, const void* data, uint32_t count);

WOM_WUR uint32_t http_fetch(const HttpRequestInfo* info, const char* url, uint8_t** body,
                            uint32_t* body_length, HttpObserver observer, void* observer_state,
                            char** header_text);
/* Fetches url. The body (plat_free; null when none arrived) and the number of body bytes are
   handed back; with header_text given, the status line and header lines, each ending in CR LF
   (plat_free). Whole 4xx and 5xx answers come back as success: the caller judges the status
   line. kNetNoMemory, kNetHttpServerError for a connection closed before the end of the last
   answer's head or a malformed head line, the other codes of http_transfer, else kNetOk; on
   failure nothing is handed back. */

WOM_WUR uint32_t http_transfer(const HttpRequestInfo* info, const char* url, char* header_buffer,
                               uint32_t header_capacity, uint32_t* body_total, HttpHandler handler,
                               void* handler_state, char** status_text);
/* One request with redirects followed. The head is recorded in header_buffer (kept
   zero-terminated); status_text, when given, receives a copy of the final status line's code
   and reason (plat_free). 4xx gives kNetHttpClientError, 5xx kNetHttpServerError.
   kNetBadArgument for a null or empty url, no header buffer or handler, or an unknown method;
   kNetTooManyRedirects, kNetBadLocation, kNetNoMemory, kNetHandlerRefused, the socket layer's
   codes; else kNetOk. */

WOM_WUR uint32_t http_read_answer(OsSocket socket, const SockDeadline& deadline,
                                  char* header_buffer, uint32_t header_capacity,
                                  HttpHandler handler, void* handler_state, uint32_t* body_total,
                                  char** status_text, char** location);
/* One answer read from a socket the caller connected and keeps, as http_transfer reads each
   (no request is sent, no Location followed): the head recorded in header_buffer and read line
   by line, the events to handler, the body to the peer's close. When given, body_total gets the
   body bytes handed on, status_text the status line's code and reason and location the
   Location value (each plat_free, null without one). kNetBadArgument for no buffer or handler,
   kNetHttpClientError for 4xx, kNetHttpServerError for 5xx, kNetNoMemory, kNetHandlerRefused,
   the socket layer's codes; else kNetOk. */

WOM_WUR uint32_t http_fetch_answer(OsSocket socket, const SockDeadline& deadline, uint8_t** body,
                                   uint32_t* body_length, char** header_text);
/* http_fetch's handling of one answer read from a socket the caller connected and keeps
   (http_read_answer with the body collected and the status left to the caller); the outs and
   codes of http_fetch. */

char* http_build_head(const char* target, const HttpRequestInfo* info, const char* host_value);
/* The request head, every line ending in CR LF, in a new block; null on failure. It may hold
   the proxy credentials: the caller frees it with plat_free_secret. */

bool http_location_usable(const char* location);
/* Whether a Location value may be followed: no space or control character anywhere, and a port,
   when the authority names one, of decimal digits only with a value in 1..65535. */

const char* http_split_url(const char* url, const HttpRequestInfo* info, char* connect_host,
                           uint16_t* connect_port, char* host_value);
/* Where to connect and what to ask for. connect_host and host_value need kHttpHostRoom bytes.
   Returns the request target: a pointer into url, or "/". */
