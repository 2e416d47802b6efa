// The one table that tells an unanswered upload from an answered one. The rows are looked at
// in order and the first that matches decides; the layers above the network are matched by
// area, since every code they give back is about the answer they read (or failed to read).
#include "queue/upload_retry.h"

#include "net/net_errors.h"

namespace {

constexpr uint32_t kWholeCode = 0xFFFFFFFF;
constexpr uint32_t kAreaMask = 0xFFFF0000;
constexpr uint32_t kLowWordMask = 0x0000FFFF;

// Areas above the network whose codes reach the worker.
constexpr uint32_t kXmlArea = 0x90030000;
constexpr uint32_t kCipherArea = 0x90070000;
constexpr uint32_t kZipArea = 0x90150000;
constexpr uint32_t kProtocolArea = 0x90170000;
// The codes every area shares for exhausted memory and a bad argument.
constexpr uint32_t kSharedNoMemory = 0x0001;
constexpr uint32_t kSharedBadArgument = 0x0004;
// The cipher library's one bare result: any key-agreement failure, a peer's bad key among them.
constexpr uint32_t kKeyAgreementFailed = 1;

struct FailureRow {
    uint32_t mask;
    uint32_t value;
    UploadFailure kind;
};

constexpr FailureRow kFailureRows[] = {
    // Silence, or a service that cannot answer now.
    {kWholeCode, kNetConnectionRefused, UploadFailure::kNoAnswer},
    {kWholeCode, kNetConnectionFailure, UploadFailure::kNoAnswer},
    {kWholeCode, kNetSocketFailure, UploadFailure::kNoAnswer},
    {kWholeCode, kNetHostNotResolved, UploadFailure::kNoAnswer},
    {kWholeCode, kNetTimeout, UploadFailure::kNoAnswer},
    // A 5xx, and also what the socket layer gives for a close before the end of the head.
    {kWholeCode, kNetHttpServerError, UploadFailure::kNoAnswer},
    // Answers.
    {kWholeCode, kNetHttpClientError, UploadFailure::kAnswered},
    {kWholeCode, kNetBadLocation, UploadFailure::kAnswered},
    {kWholeCode, kNetTooManyRedirects, UploadFailure::kAnswered},
    // The body collector refuses an answer larger than it takes.
    {kWholeCode, kNetHandlerRefused, UploadFailure::kAnswered},
    {kWholeCode, kKeyAgreementFailed, UploadFailure::kAnswered},
    // A short or forged container says "bad argument" in the cipher library's words too.
    {kWholeCode, kCipherArea | kSharedNoMemory, UploadFailure::kLocal},
    {kAreaMask, kCipherArea, UploadFailure::kAnswered},
    {kLowWordMask, kSharedNoMemory, UploadFailure::kLocal},
    {kLowWordMask, kSharedBadArgument, UploadFailure::kLocal},
    {kAreaMask, kProtocolArea, UploadFailure::kAnswered},
    {kAreaMask, kZipArea, UploadFailure::kAnswered},
    {kAreaMask, kXmlArea, UploadFailure::kAnswered},
};

}  // namespace

UploadFailure queue_classify_upload_failure(uint32_t code) {
    for (const FailureRow& row : kFailureRows) {
        if ((code & row.mask) == row.value) {
            return row.kind;
        }
    }
    return UploadFailure::kLocal;
}
