// A service answer from outside: header text up to the first empty line, body after it (no
// empty line: headers only, no body). Runs what the client runs on an answer with a fixed own
// key pair: header parse, decode (key offer, status, decipher, decompress, checks), then the
// document and its judgement. The body alone also goes to the qv-zip decoder and the error
// envelope reader. Every block must be back when the input is done.
//
// WOM_FUZZ_WRITE_SEEDS=<dir> writes a few valid answers there and exits (that is how the seed
// corpus was made).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "crypto/crypt.h"
#include "crypto_fuzz_keys.h"
#include "platform/memory.h"
#include "platform/strings.h"
#include "protocol/check_text.h"
#include "protocol/envelope.h"
#include "protocol/exchange.h"
#include "protocol/qvzip.h"
#include "protocol/transfer.h"
#include "xml/xml_parse.h"
#include "xml/xml_tree.h"

namespace {

FuzzKeys g_keys;
constexpr const char* kIdent = "fuzz-1";
constexpr size_t kMaxInput = 1 << 20;

// Blocks of exactly the given size, so the sanitizer sees any read past them.
char* text_copy(const uint8_t* data, size_t size) {
    auto text = static_cast<char*>(plat_alloc(uint32_t(size + 1)));
    if (!text) {
        std::abort();
    }
    std::memcpy(text, data, size);
    text[size] = '\0';
    return text;
}

uint8_t* body_copy(const uint8_t* data, size_t size) {
    auto body = static_cast<uint8_t*>(plat_alloc(uint32_t(size)));
    if (!body) {
        std::abort();
    }
    if (size) {
        std::memcpy(body, data, size);
    }
    return body;
}

char* dup_or_abort(const char* s) {
    char* copy = plat_strdup(s);
    if (!copy) {
        std::abort();
    }
    return copy;
}

// The client's own record at the moment an answer arrives: our suite and key pair, and the
// service key it sent with.
void fill_own_record(TransferInfo* info) {
    *info = TransferInfo{};
    info->protocol = dup_or_abort(kProtocolName);
    info->protocol_version = dup_or_abort(kProtocolVersion);
    info->compression = dup_or_abort(kQvZipName);
    info->encryption = dup_or_abort(kSuiteQvCrypt3);
    info->service_key = dup_or_abort(g_keys.public_text);
    info->accept_encryption = dup_or_abort(kSuiteQvCrypt3);
    info->own_public_key = dup_or_abort(g_keys.public_text);
    info->own_private_key = dup_or_abort(g_keys.private_text);
}

// A parsed record owns nothing: each of its strings must point into the text it cut up.
void check_parsed_inside(const TransferInfo& parsed, const char* text, size_t size) {
    const char* const all[] = {
        parsed.protocol,
        parsed.protocol_version,
        parsed.compression,
        parsed.compression_check_type,
        parsed.compression_check,
        parsed.compression_accept,
        parsed.encryption,
        parsed.service_key,
        parsed.encryption_check_type,
        parsed.encryption_check,
        parsed.accept_encryption,
        parsed.own_public_key,
        parsed.own_private_key,
        parsed.status,
    };
    for (const char* s : all) {
        if (s && (s < text || s > text + size)) {
            std::abort();
        }
    }
}

void run_decode(const uint8_t* header, size_t header_size, const uint8_t* body, size_t body_size,
                bool has_body) {
    {
        char* text = text_copy(header, header_size);
        TransferInfo parsed;
        if (svc_parse_headers(text, &parsed) == 0) {
            check_parsed_inside(parsed, text, header_size);
        }
        plat_free(text);
    }

    TransferInfo info;
    fill_own_record(&info);
    ServiceResponse response{};
    response.header_text = text_copy(header, header_size);
    response.body = has_body ? body_copy(body, body_size) : nullptr;
    response.body_length = uint32_t(body_size);
    uint8_t* const arrived = response.body;

    uint32_t rc = svc_decode_response(&info, &response);
    if (rc != 0) {
        // A failed decode leaves the body as it arrived (only the key offer may have moved).
        if (response.body != arrived || response.body_length != body_size) {
            std::abort();
        }
    } else if (response.body_length > 0) {
        if (!response.body || response.body[response.body_length - 1] != 0) {
            std::abort();
        }
        uXMLElement* root = nullptr;
        if (uXMLParseStr(reinterpret_cast<const char*>(response.body), &root) == 0 && root) {
            uXMLElement* match = nullptr;
            uint32_t kind = 0;
            // The target looks for crashes, not verdicts: any answer is fine.
            (void)svc_check_response(root, &match, kIdent, &kind);
            uXMLReleaseElement(&root);
        } else if (root) {
            std::abort();
        }
    }
    plat_free(response.body);
    plat_free(response.header_text);
    svc_transfer_clear(&info);
}

void run_body_alone(const uint8_t* body, size_t body_size) {
    uint8_t* encoded = body_copy(body, body_size);
    uint8_t* plain = nullptr;
    uint32_t plain_length = 0;
    if (qvzip_decompress(kQvZipName, encoded, uint32_t(body_size), &plain, &plain_length) == 0) {
        if (!plain) {
            std::abort();
        }
        plat_free(plain);
    } else if (plain != nullptr || plain_length != 0) {
        std::abort();
    }
    uint32_t verdict = 0;
    // The target looks for crashes, not verdicts: any answer is fine.
    (void)svc_read_error_envelope(encoded, uint32_t(body_size), &verdict);
    plat_free(encoded);
}

// Seed writing: answers made the way the service makes them, with our own library.

std::string check_param(const char* type, const uint8_t* body, uint32_t length) {
    char* text = nullptr;
    if (svc_check_text(type, body, length, &text) != 0) {
        std::abort();
    }
    std::string param = std::string("; cksum-type=") + type + "; cksum=" + text;
    plat_free(text);
    return param;
}

std::string zipped(const std::string& plain) {
    uint8_t* out = nullptr;
    uint32_t length = 0;
    if (qvzip_compress(kQvZipName, reinterpret_cast<const uint8_t*>(plain.data()),
                       uint32_t(plain.size()), &out, &length) != 0) {
        std::abort();
    }
    std::string encoded(reinterpret_cast<char*>(out), length);
    plat_free(out);
    return encoded;
}

std::string enciphered(const std::string& plain) {
    uint8_t* out = nullptr;
    uint32_t length = 0;
    if (crypt_encipher(kSuiteQvCrypt3, g_keys.public_text,
                       reinterpret_cast<const uint8_t*>(plain.data()), uint32_t(plain.size()), &out,
                       &length) != 0) {
        std::abort();
    }
    std::string container(reinterpret_cast<char*>(out), length);
    plat_free(out);
    return container;
}

const uint8_t* bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

void write_seed(const char* dir, const char* name, const std::string& header,
                const std::string& body) {
    std::string path = std::string(dir) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::abort();
    }
    std::string all = header + "\r\n" + body;
    std::fwrite(all.data(), 1, all.size(), f);
    std::fclose(f);
}

void write_seeds(const char* dir) {
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string protocol = "X-QV-Protocol: vrsp; version=2\r\n";
    const std::string document =
        "<?xml version=\"1.0\"?><RESPONSES><RESPONSE CMD=\"HELLO\" IDENT=\"fuzz-1\" "
        "CODE=\"10001\" SCOPE=\"SUBMIT\"><TIME>1</TIME></RESPONSE></RESPONSES>";

    // The normal answer: compressed, then enciphered for our key, each layer with its check.
    std::string zip = zipped(document);
    std::string container = enciphered(zip);
    write_seed(dir, "answer-full",
               ok + protocol + "X-QV-Compression: qv-zip" +
                   check_param(kCheckTypeCrc32, bytes(document), uint32_t(document.size())) +
                   "\r\nX-QV-Encryption: qv-crypt-3; key=" + g_keys.public_text +
                   check_param(kCheckTypeMd5, bytes(zip), uint32_t(zip.size())) + "\r\n",
               container);
    write_seed(dir, "answer-zip", ok + protocol + "X-QV-Compression: qv-zip\r\n", zip);
    write_seed(dir, "answer-plain", ok + protocol, document);
    // A new service key offered with an ordinary answer, and the stir parameter.
    write_seed(dir, "answer-key-offer",
               ok + protocol + "X-QV-Encryption-Accept: qv-crypt-3; key=" + g_keys.public_text +
                   "; rnd=abcdef\r\n",
               document);

    const std::string vemp = "X-QV-Protocol: vemp; version=1\r\n";
    write_seed(dir, "envelope-key-refused",
               "HTTP/1.1 400 Bad Request\r\n" + vemp +
                   "X-QV-Encryption-Accept: qv-crypt-3; key=" + g_keys.public_text + "\r\n",
               "<ERROR><HEADER>X-QV-Encryption</HEADER><CODE>50003</CODE></ERROR>");
    write_seed(dir, "envelope-compression", "HTTP/1.1 400 Bad Request\r\n" + vemp,
               "<ERROR><HEADER>X-QV-Compression</HEADER><CODE>40001</CODE></ERROR>");
    write_seed(dir, "error-form", ok + protocol + "X-QV-Compression: qv-zip\r\n",
               zipped("<ERROR><CODE>50010</CODE><TEXT>busy</TEXT></ERROR>"));
    write_seed(dir, "http-500", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n",
               "oops");
    // No header lines at all: only the body-alone paths see the stream.
    write_seed(dir, "body-zip", "\r\n", zipped("itsy bitsy witsy"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_with_keys(&g_keys, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) {
        return 0;
    }
    const int32_t live = plat_test_live_blocks();
    // The header text keeps the CR LF of its last line, as the HTTP client hands it over.
    const uint8_t* end = nullptr;
    for (size_t i = 0; i + 4 <= size; ++i) {
        if (std::memcmp(data + i, "\r\n\r\n", 4) == 0) {
            end = data + i;
            break;
        }
    }
    if (end) {
        size_t header_size = size_t(end - data) + 2;
        const uint8_t* body = end + 4;
        size_t body_size = size - size_t(body - data);
        run_decode(data, header_size, body, body_size, true);
        run_body_alone(body, body_size);
    } else {
        run_decode(data, size, nullptr, 0, false);
    }
    if (plat_test_live_blocks() != live) {
        std::abort();
    }
    return 0;
}
