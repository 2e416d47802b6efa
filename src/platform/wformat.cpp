/*
 * Formats a wide line from a printf-like format and a list of arguments that know their own kind.
 * The main loop copies plain text, parses each conversion into a Spec, takes the next argument and
 * passes both to the text or integer writer. The writers append to one output string, which may
 * overshoot the limit by one item and is cut at the end. Narrow text is turned into UTF-16 before
 * it is measured, so widths and precisions count UTF-16 units for both kinds of text.
 */
#include "platform/wformat.h"

#include <new>

#include "platform/utf_convert.h"

namespace {

// What one conversion asked for, rebuilt from the defaults at each percent sign. has_precision is
// kept apart from the value because a precision of 0 differs from none.
struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    size_t width = 0;
    bool has_precision = false;
    size_t precision = 0;
    bool wide_text = false;  // w or l before s
    bool wide_int = false;   // ll, I64, j (and z, t, I where pointers are 64-bit)
};

bool is_digit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Reads a decimal count, held to limit so a huge width cannot make a huge buffer. The hold
// never drops below 9: a single digit is taken as written (the cut then applies to what it
// pads), and limit - digit cannot wrap round to a bound nothing reaches.
size_t read_count(const char16_t* format, size_t* i, size_t limit) {
    if (limit < 9) {
        limit = 9;
    }
    size_t value = 0;
    while (is_digit(format[*i])) {
        auto digit = static_cast<size_t>(format[*i] - u'0');
        // The test comes before the multiplication so the value cannot overflow. With a limit of
        // 100, "250" goes 2, 25, and then 25 > 10 holds it at 100; further digits are still
        // consumed, so parsing resumes after the number.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
        ++*i;
    }
    return value;
}

void pad(std::u16string* out, size_t count, char16_t fill) {
    out->append(count, fill);
}

void put_text(std::u16string* out, const Spec& spec, const std::u16string& text) {
    size_t length = text.size();
    // Precision cuts the text before width pads it: "%-5.2s" with "abc" gives "ab" and three
    // spaces.
    if (spec.has_precision && spec.precision < length) {
        length = spec.precision;
    }
    size_t fill = spec.width > length ? spec.width - length : 0;
    if (!spec.left) {
        pad(out, fill, u' ');
    }
    out->append(text, 0, length);
    if (spec.left) {
        pad(out, fill, u' ');
    }
}

void put_integer(std::u16string* out, const Spec& spec, char16_t conversion, uint64_t bits) {
    bool negative = false;
    uint64_t magnitude;
    if (conversion == u'd' || conversion == u'i') {
        // As the Windows formatter reads it: 32 bits unless a 64-bit prefix was given.
        int64_t value = spec.wide_int ? static_cast<int64_t>(bits)
                                      : static_cast<int32_t>(static_cast<uint32_t>(bits));
        negative = value < 0;
        // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose positive
        // form does not fit int64_t.
        magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    } else {
        // The argument's bits arrive sign-extended to 64, so without this cut an int of -1 under
        // %u would print far more than 4294967295.
        magnitude = spec.wide_int ? bits : static_cast<uint32_t>(bits);
    }

    unsigned base = conversion == u'o' ? 8 : (conversion == u'x' || conversion == u'X') ? 16 : 10;
    const char16_t* digits = conversion == u'X' ? u"0123456789ABCDEF" : u"0123456789abcdef";
    // The longest case is a 64-bit value in octal, which takes 22 digits.
    char16_t reversed[24];
    size_t count = 0;
    // Zero produces no digits here. The default minimum of 1 then supplies "0", while "%.0d"
    // prints nothing for it.
    for (uint64_t rest = magnitude; rest != 0; rest /= base) {
        reversed[count++] = digits[rest % base];
    }
    size_t minimum = spec.has_precision ? spec.precision : 1;

    std::u16string prefix;
    if (negative) {
        prefix = u"-";
    } else if (conversion == u'd' || conversion == u'i') {
        if (spec.plus) {
            prefix = u"+";
        } else if (spec.space) {
            prefix = u" ";
        }
    }
    if (spec.alternate && magnitude != 0) {
        if (conversion == u'x') {
            prefix += u"0x";
        } else if (conversion == u'X') {
            prefix += u"0X";
        } else if (conversion == u'o' && minimum <= count) {
            // The octal mark is one leading zero, obtained by raising the minimum: 8 under "%#o"
            // has the digits "10" and prints "010". A precision that already adds a zero is enough
            // by itself.
            minimum = count + 1;
        }
    }
    size_t zeros = minimum > count ? minimum - count : 0;
    size_t body = prefix.size() + zeros + count;
    size_t fill = spec.width > body ? spec.width - body : 0;
    // Left alignment or a precision switches zero filling off, so "%08.3d" with 42 gives five
    // spaces and "042".
    bool zero_fill = spec.zero && !spec.left && !spec.has_precision;

    if (!spec.left && !zero_fill) {
        pad(out, fill, u' ');
    }
    // The prefix goes after space filling but before zero filling, which keeps the sign in front:
    // "%+08d" with 42 gives "+0000042".
    out->append(prefix);
    if (zero_fill) {
        pad(out, fill, u'0');
    }
    pad(out, zeros, u'0');
    while (count > 0) {
        out->push_back(reversed[--count]);
    }
    if (spec.left) {
        pad(out, fill, u' ');
    }
}

// Writes one text conversion; false when the argument is of the wrong kind.
bool put_text_argument(std::u16string* out, const Spec& spec, const WFormatArg& arg) {
    static const std::u16string kNull = u"(null)";
    switch (arg.kind()) {
        // A null text carries no width of its own, so it suits both %s and %ws. It obeys precision
        // like any text: "%.3s" prints "(nu".
        case WFormatArg::Kind::kNullText:
            put_text(out, spec, kNull);
            return true;
        case WFormatArg::Kind::kWide:
            if (!spec.wide_text) {
                return false;
            }
            put_text(out, spec, std::u16string(arg.wide()));
            return true;
        case WFormatArg::Kind::kNarrow: {
            if (spec.wide_text) {
                return false;
            }
            std::u16string text;
            // The result is ignored on purpose of printing what was converted: if memory runs out
            // there, text still holds the part before it.
            plat_utf8_append_lossy(arg.narrow(), &text);
            put_text(out, spec, text);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

std::u16string plat_wformat_list(size_t max_chars, const char16_t* format, const WFormatArg* args,
                                 size_t count) noexcept {
    std::u16string out;
    if (format == nullptr) {
        return out;
    }
    try {
        size_t next_arg = 0;
        size_t i = 0;
        // The limit is tested only between items, hence the final cut after the loop.
        while (format[i] != 0 && out.size() < max_chars) {
            if (format[i] != u'%') {
                out.push_back(format[i++]);
                continue;
            }
            // Remembers the percent sign so that an unknown conversion can be copied whole.
            size_t start = i++;
            Spec spec;
            // Flags may come in any order and repeat. A leading 0 is taken here as a flag, so it
            // never becomes part of the width.
            for (;; ++i) {
                char16_t c = format[i];
                if (c == u'-') {
                    spec.left = true;
                } else if (c == u'+') {
                    spec.plus = true;
                } else if (c == u' ') {
                    spec.space = true;
                } else if (c == u'#') {
                    spec.alternate = true;
                } else if (c == u'0') {
                    spec.zero = true;
                } else {
                    break;
                }
            }
            spec.width = read_count(format, &i, max_chars);
            if (format[i] == u'.') {
                ++i;
                spec.has_precision = true;
                // A dot without digits reads as precision 0.
                spec.precision = read_count(format, &i, max_chars);
            }
            // Length prefixes: only the ones that change what we print are remembered.
            if (format[i] == u'h') {
                // The h prefixes are skipped without narrowing the value, so %hd prints 32 bits
                // like %d.
                i += format[i + 1] == u'h' ? 2 : 1;
            } else if (format[i] == u'l') {
                if (format[i + 1] == u'l') {
                    spec.wide_int = true;
                    i += 2;
                } else {
                    // A single l matters only before s; put_integer ignores wide_text, so %ld
                    // still prints 32 bits.
                    spec.wide_text = true;
                    ++i;
                }
            } else if (format[i] == u'w') {
                spec.wide_text = true;
                ++i;
            } else if (format[i] == u'I' && format[i + 1] == u'6' && format[i + 2] == u'4') {
                spec.wide_int = true;
                i += 3;
            } else if (format[i] == u'I' && format[i + 1] == u'3' && format[i + 2] == u'2') {
                i += 3;
            } else if (format[i] == u'I' || format[i] == u'z' || format[i] == u't') {
                spec.wide_int = sizeof(void*) == 8;
                ++i;
            } else if (format[i] == u'j') {
                spec.wide_int = true;
                ++i;
            }

            char16_t conversion = format[i];
            bool known = conversion == u'%' || conversion == u's' || conversion == u'd' ||
                         conversion == u'i' || conversion == u'u' || conversion == u'x' ||
                         conversion == u'X' || conversion == u'o';
            if (!known) {
                // Copied as it stands, consuming no argument; the unit after it is read next.
                size_t end = conversion == 0 ? i : i + 1;
                out.append(format + start, end - start);
                i = end;
                continue;
            }
            ++i;
            if (conversion == u'%') {
                out.push_back(u'%');
                continue;
            }
            if (next_arg >= count) {
                out.append(kWFormatMarker);
                continue;
            }
            // The argument is used up even if its kind turns out wrong, so the conversions after
            // it still meet their own arguments.
            const WFormatArg& arg = args[next_arg++];
            bool written;
            if (conversion == u's') {
                written = put_text_argument(&out, spec, arg);
            } else {
                // Either signedness is accepted; the conversion letter, not the argument, decides
                // how the bits are read.
                written = arg.kind() == WFormatArg::Kind::kSigned ||
                          arg.kind() == WFormatArg::Kind::kUnsigned;
                if (written) {
                    put_integer(&out, spec, conversion, arg.bits());
                }
            }
            if (!written) {
                out.append(kWFormatMarker);
            }
        }
        if (out.size() > max_chars) {
            out.resize(max_chars);
        }
    } catch (const std::bad_alloc&) {
        // What was formatted so far is still a valid, shorter line.
        if (out.size() > max_chars) {
            // Shrinking needs no memory, so this cannot throw out of the handler.
            out.resize(max_chars);
        }
    }
    return out;
}
