// Path conversion of the file layer: its own small UTF-8 decoder (which keeps to one- to
// three-byte forms, so every character is one UTF-16 unit), then the system code page.
#include <cstring>

#include "platform/errors.h"
#include "platform/file_layer.h"
#include "platform/file_layer_internal.h"
#include "platform/os/codepage.h"

uint32_t utf8_to_utf16(const char* bytes, uint32_t length, char16_t* output, uint32_t room_bytes,
                       uint32_t* produced) {
    if (bytes == nullptr && length != 0) {
        return kFileBadArgument;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    uint32_t units = 0;
    uint32_t i = 0;
    // Each pass decodes one character into one unit. For E2 82 AC the lead leaves cp = 0x2, the
    // next bytes make it 0x82 and then 0x20AC, and i moves on by 3. With the terminator, *produced
    // is then 4.
    while (i < length) {
        unsigned lead = in[i];
        uint32_t follow;
        uint32_t cp;
        if (lead < 0x80) {
            follow = 0;
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            follow = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            follow = 2;
            cp = lead & 0x0F;
        } else {
            return kFileBadArgument;
        }
        // Since i < length, the subtraction cannot wrap, and a sequence cut off by the end is
        // refused before its missing bytes are read.
        if (follow > length - i - 1) {
            return kFileBadArgument;
        }
        for (uint32_t k = 1; k <= follow; ++k) {
            unsigned c = in[i + k];
            if ((c & 0xC0) != 0x80) {
                return kFileBadArgument;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        i += follow + 1;
        if (output != nullptr) {
            // Halving counts whole units, so an odd last byte of room is never written.
            if (room_bytes / 2 <= units) {
                return kFileNoSpace;
            }
            output[units] = static_cast<char16_t>(cp);
        }
        ++units;
    }
    if (output != nullptr) {
        if (room_bytes / 2 <= units) {
            return kFileNoSpace;
        }
        output[units] = 0;
    }
    ++units;
    if (produced != nullptr) {
        *produced = units * 2;
    }
    return kPlatOk;
}

uint32_t path_utf8_to_wide(const char* path, char16_t* output) {
    if (path == nullptr || output == nullptr) {
        return kFileBadPath;
    }
    uint32_t length = static_cast<uint32_t>(std::strlen(path));
    uint32_t size = 0;
    // The first pass only measures. The size includes the terminator, so 260 units need 522 bytes
    // and still fit, while 261 units need 524 and are refused before output is touched.
    if (utf8_to_utf16(path, length, nullptr, 0, &size) != kPlatOk || size > kFilePathRoomBytes) {
        return kFileBadPath;
    }
    if (utf8_to_utf16(path, length, output, kFilePathRoomBytes, &size) != kPlatOk) {
        return kFileBadPath;
    }
    // An over-long form of U+0000 would end the path early and name some other file.
    for (uint32_t i = 0; i + 1 < size / 2; ++i) {
        if (output[i] == 0) {
            return kFileBadPath;
        }
    }
    return kPlatOk;
}

uint32_t path_utf8_to_ansi(const char* path, char* output) {
    if (output == nullptr) {
        return kFileBadPath;
    }
    char16_t wide[kFilePathRoomBytes / 2];
    if (path_utf8_to_wide(path, wide) != kPlatOk) {
        return kFileBadPath;
    }
    bool replaced = false;
    // The length -1 makes the conversion run through the terminator, so output ends up terminated.
    // A replaced character is refused because the substitute would make the path name a different
    // file.
    int32_t n = os_wide_to_multibyte(kCodePageAnsi, wide, -1, output,
                                     static_cast<int32_t>(kFilePathRoomBytes), &replaced);
    if (n == 0 || replaced) {
        return kFileBadPath;
    }
    return kPlatOk;
}

// Fills only the buffer that belongs to the kind recorded here, so callers must choose between
// wide and narrow by converted->kind; the other buffer stays unset. Whatever made the conversion
// fail, the slot receives kFileBadPath, except for an unknown kind.
bool file_convert_path(const char* path, FilePath* converted) {
    converted->kind = file_platform_kind();
    uint32_t result;
    switch (converted->kind) {
        case kFilePlatformNt:
            result = path_utf8_to_wide(path, converted->wide);
            break;
        case kFilePlatformOther:
            result = path_utf8_to_ansi(path, converted->narrow);
            break;
        default:
            file_store_error(kFileBadPlatformKind);
            return false;
    }
    if (result != kPlatOk) {
        file_store_error(kFileBadPath);
        return false;
    }
    return true;
}
