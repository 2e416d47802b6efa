// Standard Base64 with padding.
#include "net/base64.h"

#include "net/net_errors.h"
#include "platform/memory.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// Both outputs are cleared once the arguments pass, so running out of memory leaves null and 0,
// while a bad argument leaves them untouched. Empty input still needs a non-null bytes pointer and
// yields an empty text.
uint32_t base64_encode(const uint8_t* bytes, uint32_t length, char** text, uint32_t* text_length,
                       bool with_terminator) {
    if (bytes == nullptr || text == nullptr || text_length == nullptr)
        return kBase64BadArgument;
    *text = nullptr;
    *text_length = 0;
    // (length * 4 + 8) / 3 always covers the padded text; worked out wide so a huge length
    // cannot wrap to a small block in a 32-bit build.
    const uint64_t room =
        (static_cast<uint64_t>(length) * 4u + 8u) / 3u + (with_terminator ? 1u : 0u);
    // This bound also keeps i + 3 below from wrapping, since a length near the 32-bit limit is
    // turned away here.
    if (room > UINT32_MAX)
        return kBase64NoMemory;
    char* out = static_cast<char*>(plat_alloc(static_cast<uint32_t>(room)));
    if (out == nullptr)
        return kBase64NoMemory;
    uint32_t o = 0;
    uint32_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // Three bytes make 24 bits, cut into four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22,
        // 5, 46, or "TWFu".
        const uint32_t v =
            (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out[o++] = kAlphabet[(v >> 18) & 0x3F];
        out[o++] = kAlphabet[(v >> 12) & 0x3F];
        out[o++] = kAlphabet[(v >> 6) & 0x3F];
        out[o++] = kAlphabet[v & 0x3F];
    }
    const uint32_t rest = length - i;
    if (rest != 0) {
        // Missing bytes count as zero bits and padding fills the group to four: "M" becomes
        // "TQ==", "Ma" becomes "TWE=".
        const uint32_t v =
            (uint32_t{bytes[i]} << 16) | (rest == 2 ? uint32_t{bytes[i + 1]} << 8 : 0u);
        out[o++] = kAlphabet[(v >> 18) & 0x3F];
        out[o++] = kAlphabet[(v >> 12) & 0x3F];
        out[o++] = rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
        out[o++] = '=';
    }
    if (with_terminator)
        out[o] = '\0';
    *text = out;
    *text_length = o;
    return kNetOk;
}
