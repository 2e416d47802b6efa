// The service's side of the protocol for one request at a time: the key request, the body
// opened under the service's own keys, the request document carried out, and the answer
// compressed and enciphered for the key the client announced. Requests it cannot read get an
// error envelope, an ERROR document or a plain HTTP refusal, never silence.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "keys.h"
#include "options.h"
#include "store.h"
#include "wire.h"

class ProtocolService {
  public:
    ProtocolService(const ServiceOptions& options, Store& store)
        : options_(options), store_(store) {}

    // Makes the first key set. 0 or the cipher library's code.
    uint32_t start();

    // Safe from several threads: requests are carried out one at a time, in arrival order;
    // only the configured delay runs outside the lock.
    WireAnswer handle(const WireRequest& request);

  private:
    WireAnswer answer(const WireRequest& request, std::string* kind);

    const ServiceOptions& options_;
    Store& store_;
    ServiceKeys keys_;
    uint64_t requests_ = 0;
    std::mutex mutex_;
};
