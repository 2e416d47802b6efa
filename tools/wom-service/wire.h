// One HTTP request as the protocol side sees it, and the answer it makes; the HTTP server
// fills and sends these, so the protocol side never touches a socket.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "answer_facts.h"

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct WireRequest {
    std::string remote;  // address:port, for the log
    // The client's address for the journal and the bounds per address: the peer's, or where a
    // trusted proxy says the request came from.
    std::string client;
    HeaderList headers;
    std::string body;
};

struct WireAnswer {
    int status = 200;
    HeaderList headers;
    std::string content_type;
    std::string body;
    bool close_early = false;
    // One line for the service's log: what the request was and how it was answered.
    std::string summary;
    // What the service's counters learn from it.
    AnswerFacts facts;
};
