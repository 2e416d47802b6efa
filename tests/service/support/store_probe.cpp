// wom-store-probe: what the Windows tree's tests need of the service's store beyond
// "wom-service list", done by a Linux program because the store's library is built only there.
//
//   wom-store-probe exchanges DB         the journal's kinds, one per line, oldest first
//   wom-store-probe add-user DB IDENT TAG CLIENT_IDENT CLIENT_TAG APP_VERSION
//
// Exit status 0 on success, 1 when the store refused, 2 on a wrong command line.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "store.h"

namespace {

constexpr int kProbeOk = 0;
constexpr int kProbeStoreFailed = 1;
constexpr int kProbeUsage = 2;

int fail(const std::string& why) {
    std::fprintf(stderr, "wom-store-probe: %s\n", why.c_str());
    return kProbeStoreFailed;
}

}  // namespace

int main(int argc, char** argv) {
    const bool exchanges = argc == 3 && std::strcmp(argv[1], "exchanges") == 0;
    const bool add_user = argc == 8 && std::strcmp(argv[1], "add-user") == 0;
    if (!exchanges && !add_user) {
        std::fputs(
            "usage: wom-store-probe exchanges DB\n"
            "       wom-store-probe add-user DB IDENT TAG CLIENT_IDENT CLIENT_TAG "
            "APP_VERSION\n",
            stderr);
        return kProbeUsage;
    }
    std::string error;
    std::unique_ptr<Store> store = Store::open({.db = argv[2]}, &error);
    if (!store) {
        return fail(error);
    }
    if (exchanges) {
        StoreStatus listed = store->each_exchange(
            [](const ExchangeRecord& exchange) { std::printf("%s\n", exchange.kind.c_str()); });
        if (!listed.ok) {
            return fail(listed.error);
        }
        return std::fflush(stdout) == 0 ? kProbeOk : fail("cannot write the list");
    }
    UserRecord user;
    user.ident = argv[3];
    user.tag = argv[4];
    user.client_ident = argv[5];
    user.client_tag = argv[6];
    user.app_version = argv[7];
    StoreStatus added = store->add_user(&user);
    return added.ok ? kProbeOk : fail("the store refused the user: " + added.error);
}
