// The worker's one classification of failed uploads, row by row: what no answer looks like and
// is tried again, what an answer looks like and is final, and what failed here.
#include <gtest/gtest.h>

#include "crypto/crypto_errors.h"
#include "net/net_errors.h"
#include "protocol/protocol_errors.h"
#include "queue/upload_retry.h"
#include "support/codes.h"
#include "xml/xml_errors.h"

namespace {

const char* name_of(UploadFailure kind) {
    switch (kind) {
        case UploadFailure::kNoAnswer:
            return "no answer";
        case UploadFailure::kAnswered:
            return "answered";
        case UploadFailure::kLocal:
            return "local";
    }
    return "?";
}

TEST(UploadRetry, AnswersAreFinalSilenceIsTriedAgain) {
    const struct {
        const char* what;
        uint32_t code;
        UploadFailure kind;
    } cases[] = {
        {"refused connect", kNetConnectionRefused, UploadFailure::kNoAnswer},
        {"reset or aborted connection", kNetConnectionFailure, UploadFailure::kNoAnswer},
        {"other socket failure", kNetSocketFailure, UploadFailure::kNoAnswer},
        {"resolver failure", kNetHostNotResolved, UploadFailure::kNoAnswer},
        {"readiness or exchange time-out", kNetTimeout, UploadFailure::kNoAnswer},
        {"HTTP 5xx, or a close before the end of the head", kNetHttpServerError,
         UploadFailure::kNoAnswer},
        {"HTTP 4xx", kNetHttpClientError, UploadFailure::kAnswered},
        {"unusable Location", kNetBadLocation, UploadFailure::kAnswered},
        {"too many redirects", kNetTooManyRedirects, UploadFailure::kAnswered},
        {"answer larger than taken", kNetHandlerRefused, UploadFailure::kAnswered},
        {"peer's key refused by the key agreement", kCryptKeyAgreementFailed,
         UploadFailure::kAnswered},
        {"short container", kCryptMalformed, UploadFailure::kAnswered},
        {"container with a wrong magic", kCryptBadArgument, UploadFailure::kAnswered},
        {"container of a suite we do not speak", kCryptUnsupportedSuite, UploadFailure::kAnswered},
        {"ERROR document", kSvcErrorDocument, UploadFailure::kAnswered},
        {"ERROR document 50002", kSvcErrorDocument50002, UploadFailure::kAnswered},
        {"command refused by its code", kSvcCommandFailed30001, UploadFailure::kAnswered},
        {"refusal by CODE alone", kSvcRefused250000, UploadFailure::kAnswered},
        {"request refused", kSvcRequestRefused, UploadFailure::kAnswered},
        {"not a protocol answer", kSvcNotProtocolAnswer, UploadFailure::kAnswered},
        {"error envelope", kSvcErrorEnvelope, UploadFailure::kAnswered},
        {"our key refused twice", kSvcKeyRefused, UploadFailure::kAnswered},
        {"no RESPONSE for our command", kSvcNoMatchingResponse, UploadFailure::kAnswered},
        {"check of the deciphered body", kSvcDecipheredCheckFailed, UploadFailure::kAnswered},
        {"body that does not inflate", kZipDataError, UploadFailure::kAnswered},
        {"document that does not parse", kXmlMalformed, UploadFailure::kAnswered},
        {"memory, network", kNetNoMemory, UploadFailure::kLocal},
        {"memory, protocol", kSvcNoMemory, UploadFailure::kLocal},
        {"memory, cipher library", kCryptNoMemory, UploadFailure::kLocal},
        {"memory, XML", kXmlNoMemory, UploadFailure::kLocal},
        {"bad argument, protocol", kSvcBadArgument, UploadFailure::kLocal},
        {"bad argument, network", kNetBadArgument, UploadFailure::kLocal},
        {"network not started", kNetNotStarted, UploadFailure::kLocal},
        {"not a code of any area", 0x12345678, UploadFailure::kLocal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + code_text(c.code).text);
        EXPECT_STREQ(name_of(queue_classify_upload_failure(c.code)), name_of(c.kind));
    }
}

}  // namespace
