// wom-upload-client: one client of the service as the module is one: a single submit cycle in
// which every upload goes out through the opaque client (key request, REGISTER once, then
// SUBMIT + HELLO with the keys and user it kept), and an upload that fails is sent again, the
// same submit ident and payload, up to three times in all, as the module's worker does. Used by
// the tests that run several clients against several services at once.
//
//   wom-upload-client URL PREFIX COUNT
//
// Prints "ack IDENT" for each upload the service acknowledged and "lost IDENT CODE" for each
// that failed every time, then "done ACKED LOST". Exit status 0, or 2 on a wrong command line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "net/socket_layer.h"
#include "opaque/opaque.h"
#include "platform/memory.h"

namespace {

constexpr int kAttempts = 3;
constexpr int kRetryWaitMs = 300;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: wom-upload-client URL PREFIX COUNT\n", stderr);
        return 2;
    }
    const std::string url = argv[1];
    const std::string prefix = argv[2];
    const int count = std::atoi(argv[3]);
    if (plat_mem_init() != 0 || net_start() != 0 || QVOSIFInitialize() != 0 ||
        QVOSIFSetValidationInfo(nullptr, nullptr, "1234", "CLIENT-TAG", "2.5.1") != 0) {
        std::fputs("wom-upload-client: cannot start the client\n", stderr);
        return 1;
    }
    int acked = 0;
    int lost = 0;
    for (int i = 0; i < count; ++i) {
        const std::string ident = prefix + "-" + std::to_string(i);
        const std::string payload = "<TRACK_SUBMIT><N>" + ident + "</N></TRACK_SUBMIT>";
        uint32_t code = 0;
        for (int attempt = 1; attempt <= kAttempts; ++attempt) {
            uint32_t kind = 0;
            code = QVOSIFSubmit("TRACK_SUBMIT", "", ident.c_str(), "PREDEF-ENTITY", payload.data(),
                                static_cast<uint32_t>(payload.size()), url.c_str(), &kind, nullptr);
            if (code == 0 && kind == 0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kRetryWaitMs));
        }
        if (code == 0) {
            std::printf("ack %s\n", ident.c_str());
            ++acked;
        } else {
            std::printf("lost %s 0x%08x\n", ident.c_str(), code);
            ++lost;
        }
        std::fflush(stdout);
    }
    std::printf("done %d %d\n", acked, lost);
    std::fflush(stdout);
    (void)QVOSIFShutdown();  // the cycle is over whatever it says
    (void)net_stop();
    (void)plat_mem_shutdown();
    return 0;
}
