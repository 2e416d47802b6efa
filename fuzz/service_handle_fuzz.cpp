// A request to the reference service from outside, carried out by ProtocolService::handle over a
// store in memory. The first byte chooses what is done to the body before it goes in: qv-zip,
// sealed for the service's own key (either suite), and whether the request announces a key of
// ours so the answer comes back enciphered. Then header lines up to the first empty line, then
// the body. Every answer must have a status the server can send and a short summary, and
// every block must be back when the request is done.
//
// WOM_FUZZ_WRITE_SEEDS=<dir> writes a few requests of each shape there and exits (that is how
// the seed corpus was made).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "crypto/crypt.h"
#include "crypto_fuzz_keys.h"
#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "protocol/qvzip.h"
#include "protocol/transfer.h"
#include "protocol_service.h"

namespace {

constexpr uint8_t kZip = 1;
constexpr uint8_t kSeal = 2;
constexpr uint8_t kSharedKeySuite = 4;
constexpr uint8_t kAnnounceOurKey = 8;
constexpr uint8_t kNoProtocolHeader = 16;

constexpr size_t kMaxInput = 1 << 20;
// A fresh store now and then, so users and submissions do not pile up over a long run.
constexpr uint32_t kRunsPerStore = 20000;

FuzzKeys g_keys;
ServiceOptions g_options;
std::unique_ptr<Store> g_store;
std::unique_ptr<ProtocolService> g_service;
std::string g_service_key[2];  // qv-crypt-3, qv-crypt-2
uint32_t g_runs = 0;

const char* suite_name(bool shared) {
    return shared ? kSuiteQvCrypt2 : kSuiteQvCrypt3;
}

// The key the service offers under suite, from a key request.
std::string ask_key(const char* suite) {
    WireRequest request;
    request.remote = "fuzz";
    request.headers = {{"X-QV-Protocol", "vrsp; version=2"}, {"X-QV-Encryption", suite}};
    WireAnswer answer = g_service->handle(request);
    for (const auto& [name, value] : answer.headers) {
        const size_t at = value.find("key=");
        if (name == "X-QV-Encryption-Accept" && at != std::string::npos) {
            return value.substr(at + 4, value.find(';', at) - at - 4);
        }
    }
    std::abort();
}

void fresh_service() {
    g_service.reset();
    g_store.reset();
    std::string error;
    g_store = Store::open({.db = g_options.db_path}, &error);
    if (!g_store) {
        std::fprintf(stderr, "no store: %s\n", error.c_str());
        std::abort();
    }
    g_service = ProtocolService::create(g_options, *g_store, &error);
    if (!g_service) {
        std::fprintf(stderr, "no service: %s\n", error.c_str());
        std::abort();
    }
    g_service_key[0] = ask_key(kSuiteQvCrypt3);
    g_service_key[1] = ask_key(kSuiteQvCrypt2);
}

std::string zipped(const std::string& plain) {
    uint8_t* out = nullptr;
    uint32_t length = 0;
    if (qvzip_compress(kQvZipName, reinterpret_cast<const uint8_t*>(plain.data()),
                       uint32_t(plain.size()), &out, &length) != 0) {
        std::abort();
    }
    PlatPtr<uint8_t> owner(out);
    return std::string(reinterpret_cast<char*>(out), length);
}

// Sealing can fail for a body the cipher will not take; the body then goes in unsealed.
bool sealed(const std::string& plain, bool shared, std::string* out) {
    uint8_t* container = nullptr;
    uint32_t length = 0;
    if (crypt_encipher(suite_name(shared), g_service_key[shared ? 1 : 0].c_str(),
                       reinterpret_cast<const uint8_t*>(plain.data()), uint32_t(plain.size()),
                       &container, &length) != 0) {
        return false;
    }
    PlatPtr<uint8_t> owner(container);
    out->assign(reinterpret_cast<char*>(container), length);
    return true;
}

// "Name: value" lines; anything else in the header part is passed over.
void add_header_lines(const std::string& text, HeaderList* headers) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(at, end - at);
        const size_t colon = line.find(':');
        if (colon != std::string::npos && colon > 0) {
            size_t value = colon + 1;
            while (value < line.size() && line[value] == ' ') ++value;
            headers->emplace_back(line.substr(0, colon), line.substr(value));
        }
        at = end + 2;
    }
}

WireRequest make_request(uint8_t flags, const std::string& header_text, std::string body) {
    WireRequest request;
    request.remote = "fuzz";
    if (!(flags & kNoProtocolHeader)) {
        request.headers.emplace_back("X-QV-Protocol", "vrsp; version=2");
    }
    if (flags & kZip) {
        body = zipped(body);
        request.headers.emplace_back("X-QV-Compression", kQvZipName);
    }
    const bool shared = (flags & kSharedKeySuite) != 0;
    if ((flags & kSeal) && sealed(body, shared, &body)) {
        request.headers.emplace_back("X-QV-Encryption", std::string(suite_name(shared)) + "; key=" +
                                                            g_service_key[shared ? 1 : 0]);
    }
    if (flags & kAnnounceOurKey) {
        request.headers.emplace_back("X-QV-Encryption-Accept",
                                     std::string(kSuiteQvCrypt3) + "; key=" + g_keys.public_text);
    }
    add_header_lines(header_text, &request.headers);
    request.body = std::move(body);
    return request;
}

void check(const WireAnswer& answer) {
    const int status = answer.status;
    if (status != 200 && status != 400 && status != 413 && status != 500) {
        std::abort();
    }
    if (answer.summary.size() > kServiceSummaryLimit + 3 ||
        answer.summary.find('\n') != std::string::npos) {
        std::abort();
    }
    if (status == 200 && answer.content_type.empty()) {
        std::abort();
    }
}

void write_seed(const char* dir, const char* name, uint8_t flags, const std::string& headers,
                const std::string& body) {
    const std::string path = std::string(dir) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::abort();
    }
    const std::string all = std::string(1, char(flags)) + headers + "\r\n\r\n" + body;
    std::fwrite(all.data(), 1, all.size(), f);
    std::fclose(f);
}

void write_seeds(const char* dir) {
    const std::string client =
        "<CLIENT><IDENT>1234</IDENT><IDENT_TAG>t</IDENT_TAG><APP_VER>1</APP_VER></CLIENT>";
    const std::string register_document =
        "<?xml version=\"1.0\"?><REQUESTS><REQUEST CMD=\"REGISTER\" IDENT=\"r1\">" + client +
        "</REQUEST></REQUESTS>";
    const std::string submit_document =
        "<REQUESTS><REQUEST CMD=\"SUBMIT\" IDENT=\"s1\"><DATA TYPE=\"TRACK_SUBMIT\" "
        "IDENT=\"d1\">payload &amp; more</DATA></REQUEST><REQUEST CMD=\"HELLO\" IDENT=\"h1\">" +
        client +
        "<USER><IDENT>00</IDENT><IDENT_TAG>00</IDENT_TAG></USER><SESSION_ID>x</SESSION_ID>"
        "</REQUEST><REQUEST CMD=\"HELLO\" IDENT=\"h2\">" +
        client + "</REQUEST></REQUESTS>";
    write_seed(dir, "register-plain", 0, "", register_document);
    write_seed(dir, "register-zip", kZip, "", register_document);
    write_seed(dir, "register-sealed", kZip | kSeal | kAnnounceOurKey, "", register_document);
    write_seed(dir, "submit-shared-key", kZip | kSeal | kSharedKeySuite, "", submit_document);
    write_seed(dir, "key-request", kNoProtocolHeader,
               "X-QV-Protocol: vrsp; version=2\r\nX-QV-Encryption: qv-crypt-3", "");
    write_seed(dir, "not-protocol", kNoProtocolHeader, "Content-Type: text/plain", "hello");
    // A prefix that announces more plain text than the run allows (1 MiB).
    write_seed(dir, "announces-too-much", 0, "X-QV-Compression: qv-zip",
               "00100000" + std::string(11000, '\0'));
    write_seed(dir, "bad-reference", kZip, "",
               "<REQUESTS><REQUEST CMD=\"SUBMIT\"><DATA TYPE=\"T\">a&#0;b</DATA></REQUEST>"
               "</REQUESTS>");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The seeds carry only what the run does to them, so they are written before the service
    // exists.
    fuzz_start_with_keys(&g_keys, write_seeds);
    // Small bounds, so a large announced body is refused before anything is inflated.
    g_options.max_plain = 256 * 1024;
    g_options.journal_refused_rows = 1000;
    // The store is in memory, and the key set's seal with it (no key file beside a database).
    g_options.db_path = ":memory:";
    fresh_service();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > kMaxInput) {
        return 0;
    }
    if (++g_runs % kRunsPerStore == 0) {
        fresh_service();
    }
    const uint8_t flags = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t end = rest.find("\r\n\r\n");
    const std::string header_text = end == std::string::npos ? rest : rest.substr(0, end);
    std::string body = end == std::string::npos ? std::string() : rest.substr(end + 4);

    // The streams the service keeps between requests are no leak: they are left out.
    g_service->release_idle_streams();
    const int32_t live = plat_test_live_blocks();
    {
        WireRequest request = make_request(flags, header_text, std::move(body));
        check(g_service->handle(request));
    }
    g_service->release_idle_streams();
    if (plat_test_live_blocks() != live) {
        std::abort();
    }
    return 0;
}
