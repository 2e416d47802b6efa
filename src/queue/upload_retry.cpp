/*
 * Sorts failure codes with two masks: 0x90080005 matches by its area, 0x12340127 by its low word
 * alone.
 */
#include "queue/upload_retry.h"

#include "net/net_errors.h"

namespace {

constexpr uint32_t kAreaMask = 0xFFFF0000;
constexpr uint32_t kNetworkArea = 0x90080000;
constexpr uint32_t kLowWordMask = 0x0000FFFF;

}  // namespace

bool queue_upload_got_no_answer(uint32_t code) {
    return (code & kAreaMask) == kNetworkArea ||
           (code & kLowWordMask) == (kNetTimeout & kLowWordMask);
}
