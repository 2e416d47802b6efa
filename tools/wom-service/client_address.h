// Who a request came from, for the journal and the bounds per address: the connection's peer,
// or, when the peer is a trusted proxy (--trusted-proxy), the address that proxy says it
// forwarded for. X-Forwarded-For is read from the right: every hop a trusted proxy added is
// believed, the first address not of a trusted proxy is the client, and what stands left of it
// was written by the client itself and is ignored.
#pragma once

#include <string>

#include "options.h"

// forwarded_for: every X-Forwarded-For value of the request joined by commas, oldest hop first
// (empty when there is none). A malformed entry ends the walk at the last hop before it.
std::string client_address(const ServiceOptions& options, const std::string& peer,
                           const std::string& forwarded_for);
