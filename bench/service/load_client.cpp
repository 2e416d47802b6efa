// One client process of the service load generator: uploads TrackSubmit jobs through the
// module's own submit path, one after another, between two moments on the monotonic clock
// that the driver chose for every client alike, and prints how many uploads ended in that
// window.
//
//   service_load_client URL START_NS END_NS [USER_IDENT USER_TAG]
//
// With a user every upload is a steady one (key request, SUBMIT + HELLO); without, each is a
// whole cycle that registers a user first. Prints "OK FAILED" on standard output.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "monotonic_clock.h"
#include "net/socket_layer.h"
#include "platform/memory.h"
#include "submit/track_submit.h"

namespace {

// A fingerprint block of the size the chromaprint plug-in writes for a three-minute track.
constexpr char kFingerprintHead[] = "<FINGERPRINT ALGORITHM=\"chroma\" VERSION=\"1.4\">";
constexpr char kFingerprintTail[] =
    "<GENERATOR NAME=\"zeltchromaprint\"><BUILD>2.6</BUILD></GENERATOR></FINGERPRINT>";
constexpr size_t kFingerprintChars = 1400;

std::u16string wide(const char* text) {
    std::string narrow = text;
    return std::u16string(narrow.begin(), narrow.end());
}

std::string fingerprint() {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text = kFingerprintHead;
    uint32_t state = 12345;
    for (size_t i = 0; i < kFingerprintChars; ++i) {
        state = state * 1103515245u + 12345u;
        text.push_back(kAlphabet[(state >> 16) & 63]);
    }
    return text + kFingerprintTail;
}

// One upload as the module makes it: a job built, submitted, destroyed.
bool upload(const std::string& url, const std::string& print, const std::u16string& user,
            const std::u16string& tag, uint64_t serial) {
    std::unique_ptr<TrackSubmit> job(new TrackSubmit(nullptr));
    std::u16string ident = u"woid_" + wide(std::to_string(serial).c_str()) + u":12/23/26 18:00:00";
    bool built =
        job->Create("1.0") == kSubmitOk &&
        job->SetClientInfo(u"1234", u"CLIENT-TAG", u"Bench Player", u"2.5.1") == kSubmitOk &&
        job->AddMediaIdentifiers(nullptr, u"10247718", u"4D0F2E13") == kSubmitOk &&
        job->AddFingerprintData(3, "CDDA", print.data(), static_cast<uint32_t>(print.size())) ==
            kSubmitOk &&
        job->SetSubmitIdent(ident.c_str()) == kSubmitOk &&
        job->SetOverrideUrl(url.c_str()) == kSubmitOk;
    if (!built) {
        return false;
    }
    if (!user.empty() && job->SetUserValidation(user.c_str(), tag.c_str()) != kSubmitOk) {
        return false;
    }
    return job->Submit(0) == kSubmitOk;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: %s URL START_NS END_NS [USER_IDENT USER_TAG]\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    const int64_t start = std::strtoll(argv[2], nullptr, 10);
    const int64_t end = std::strtoll(argv[3], nullptr, 10);
    const std::u16string user = argc == 6 ? wide(argv[4]) : std::u16string();
    const std::u16string tag = argc == 6 ? wide(argv[5]) : std::u16string();
    if (plat_mem_init() != 0 || net_start() != 0) {
        return 1;
    }
    const std::string print = fingerprint();
    uint64_t ok = 0;
    uint64_t failed = 0;
    uint64_t serial = 0;
    // One untimed upload first, so the window sees no first-call costs.
    (void)upload(url, print, user, tag, serial++);  // its outcome shows in the window's
    sleep_until(start);
    while (now_ns() < end) {
        bool done = upload(url, print, user, tag, serial++);
        if (now_ns() <= end) {
            ++(done ? ok : failed);
        }
    }
    std::printf("%llu %llu\n", static_cast<unsigned long long>(ok),
                static_cast<unsigned long long>(failed));
    std::fflush(stdout);
    (void)net_stop();
    (void)plat_mem_shutdown();
    return 0;
}
