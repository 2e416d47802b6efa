/*
 * Converts text between UTF-8 and UTF-16 for the three accepted code pages. Both converters run
 * the same course: check the arguments, settle the input length, decode one code point at a time
 * and push its encoded units into a Sink, whose totals finish turns into the return value. Zero
 * stands for refused arguments and for a result that does not fit. A caller can pass no output to
 * learn the size, then call again with a buffer.
 */
#include "platform/os/codepage.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool known_code_page(uint32_t code_page) {
    // Every ANSI code page is UTF-8 on POSIX, so the three names mean the same converter.
    return code_page == kCodePageAnsi || code_page == kCodePageThreadAnsi ||
           code_page == kCodePageUtf8;
}

// Collects units or bytes; past capacity it only counts, so one pass both measures and writes.
template <typename Unit>
struct Sink {
    Unit* output;
    int64_t capacity;  // 0 when only measuring
    int64_t count = 0;
    bool overflow = false;

    void put(Unit unit) {
        // A real buffer with zero capacity also just measures, so overflow stays false and the
        // needed size is returned.
        if (output != nullptr && capacity > 0) {
            if (count < capacity) {
                output[count] = unit;
            } else {
                overflow = true;
            }
        }
        ++count;
    }
};

// On overflow the buffer has already received its first units, so a caller must not use its
// contents after a zero result.
int32_t finish(int64_t count, bool overflow) {
    if (overflow || count > INT32_MAX) {
        return 0;
    }
    return static_cast<int32_t>(count);
}

}  // namespace

int32_t os_multibyte_to_wide(uint32_t code_page, const char* text, int32_t length, char16_t* output,
                             int32_t capacity) {
    if (!known_code_page(code_page) || text == nullptr || length == 0 || length < -1 ||
        capacity < 0) {
        return 0;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    int64_t n = length;
    // With -1 the result includes the terminator, so "ab" gives 3. An explicit length converts
    // exactly that many bytes, embedded zeros included, and adds no terminator.
    if (length == -1) {
        n = 0;
        while (bytes[n] != 0) {
            ++n;
        }
        ++n;  // the terminator converts too
    }
    Sink<char16_t> sink{output, output == nullptr ? 0 : capacity};
    int64_t i = 0;
    while (i < n) {
        unsigned b = bytes[i];
        if (b < 0x80) {
            sink.put(static_cast<char16_t>(b));
            ++i;
            continue;
        }
        // Well-formed sequences only; anything else gives one replacement per maximal
        // ill-formed prefix, the way the system converter does it.
        int need = 0;
        // Bounds for the second byte alone; later continuation bytes use the full 0x80 to 0xBF
        // range.
        unsigned lo = 0x80, hi = 0xBF;
        uint32_t cp = 0;
        // C0 and C1 are left out because they could only spell values below 0x80, which take one
        // byte.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            // Rejects overlong forms: E0 9F BF would decode to U+07FF, which fits in two bytes.
            if (b == 0xE0)
                lo = 0xA0;
            if (b == 0xED)
                hi = 0x9F;  // no encoded surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            if (b == 0xF4)
                hi = 0x8F;  // nothing above U+10FFFF
        } else {
            sink.put(kReplacement);
            ++i;
            continue;
        }
        int64_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            unsigned c = j < n ? bytes[j] : 0;
            unsigned first_lo = k == 0 ? lo : 0x80;
            unsigned first_hi = k == 0 ? hi : 0xBF;
            // The offending byte is not consumed, so it is decoded afresh: E2 82 41 gives one
            // replacement and then 'A'.
            if (j >= n || c < first_lo || c > first_hi) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            sink.put(kReplacement);
            i = j;  // the bytes taken so far form the ill-formed prefix
            continue;
        }
        // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits give D83D and
        // lower ten bits DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            sink.put(static_cast<char16_t>(0xD800 + (cp >> 10)));
            sink.put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            sink.put(static_cast<char16_t>(cp));
        }
        i = j;
    }
    return finish(sink.count, sink.overflow);
}

int32_t os_wide_to_multibyte(uint32_t code_page, const char16_t* text, int32_t length, char* output,
                             int32_t capacity, bool* used_default) {
    // Cleared before the argument checks, so a refused call also leaves a defined value.
    if (used_default != nullptr) {
        *used_default = false;
    }
    if (!known_code_page(code_page) || text == nullptr || length == 0 || length < -1 ||
        capacity < 0) {
        return 0;
    }
    int64_t n = length;
    if (length == -1) {
        n = 0;
        while (text[n] != 0) {
            ++n;
        }
        ++n;
    }
    Sink<char> sink{output, output == nullptr ? 0 : capacity};
    bool replaced = false;
    for (int64_t i = 0; i < n; ++i) {
        uint32_t cp = text[i];
        // The i + 1 < n test keeps a high surrogate at the very end from reading past the input;
        // it then counts as unpaired.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // Steps over the low surrogate, which the loop would otherwise report as unpaired.
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // An unpaired surrogate has no UTF-8 form; used_default is how the caller tells this
            // '?' from a real one.
            sink.put('?');
            replaced = true;
            continue;
        }
        if (cp < 0x80) {
            sink.put(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // For example U+00E9 becomes C3 A9.
            sink.put(static_cast<char>(0xC0 | (cp >> 6)));
            sink.put(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            sink.put(static_cast<char>(0xE0 | (cp >> 12)));
            sink.put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            sink.put(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            sink.put(static_cast<char>(0xF0 | (cp >> 18)));
            sink.put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            sink.put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            sink.put(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    if (used_default != nullptr) {
        *used_default = replaced;
    }
    return finish(sink.count, sink.overflow);
}
