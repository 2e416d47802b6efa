// One call of every host operation, on objects made from the sample state before the call, so
// a test can walk all of them: each call answers its result and whether it handed anything out
// (a text or an interface; numbers do not count). Outputs are released by the driver.
#pragma once

#include <vector>

#include "hostkit/host_kit.h"
#include "hostkit/support/hostkit_fixture.h"

namespace hostkit_test {

struct Objects {
    explicit Objects(hostkit::Host& host);
    /* One object of every kind from host (whose state is sample_state's): the control object,
       its helpers and their views, disc-1, its list and that list's first entry with its views.
       A call that does not give S_OK fails the test. */

    ComPtr<hostkit::HostControl> control;
    ComPtr<IHostOptions> options;
    ComPtr<IHostHelper> helper;
    ComPtr<IHostProxyCredentials> credentials;
    ComPtr<IHostCounter> counter;
    ComPtr<ILocalCache> cache;
    ComPtr<ILocalCacheList> list;    // disc-1's
    ComPtr<ILocalCacheEntry> entry;  // its first, wo-1 on track 1
    ComPtr<IFingerprintRequest> request;
    ComPtr<ICacheEntryKey> key;
    ComPtr<hostkit::HostDisc> disc;  // disc-1
    ComPtr<IHostDiscStatus> status;
};

struct Outcome {
    HRESULT result;
    bool handed_out;
};

struct OpCall {
    hostkit::Op op;
    Outcome (*call)(Objects& objects);
    bool hands_out;  // a successful call gives a text or an interface
};

const std::vector<OpCall>& every_op();
/* Exactly one call per operation, in the order of hostkit::Op; static. */

}  // namespace hostkit_test
