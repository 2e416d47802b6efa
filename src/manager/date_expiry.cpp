#include "manager/date_expiry.h"

#include "manager/manager_text.h"
#include "platform/os/time.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kSecondsPerWeek = 604800;
constexpr uint64_t kFileTimeUnitsPerSecond = 10000000;

bool is_blank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// One "%<width>ls" of the wide scan: blanks skipped, then at most width non-blank units.
// False when the text ends first.
bool scan_word(const char16_t** at, uint32_t width, char16_t* word) {
    const char16_t* p = *at;
    while (is_blank(*p)) {
        ++p;
    }
    if (*p == 0) {
        return false;
    }
    uint32_t n = 0;
    while (n < width && *p != 0 && !is_blank(*p)) {
        word[n++] = *p++;
    }
    word[n] = 0;
    *at = p;
    return true;
}

// "%2ls/%2ls/%4ls": the parts read, 0 to 3.
int read_date(const char16_t* text, char16_t (*parts)[5]) {
    static constexpr uint32_t kWidths[3] = {2, 2, 4};
    const char16_t* at = text;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (*at != u'/') {
                return i;
            }
            ++at;
        }
        if (!scan_word(&at, kWidths[i], parts[i])) {
            return i;
        }
    }
    return 3;
}

// The run-time's wide atoi on a short part: an optional sign, then the leading digits.
int32_t leading_number(const char16_t* text) {
    bool negative = *text == u'-';
    if (*text == u'-' || *text == u'+') {
        ++text;
    }
    int32_t value = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        value = value * 10 + (*text - u'0');
    }
    return negative ? -value : value;
}

}  // namespace

bool cache_entry_expired(const char16_t* list_date, int32_t lifetime_count,
                         const char16_t* lifetime_unit) {
    OsSystemTime now = os_local_time();
    char16_t parts[3][5] = {};
    if (read_date(list_date == nullptr ? u"" : list_date, parts) < 3) {
        return true;
    }
    // The parts land in the 16-bit fields of a local time, as the system's record has them.
    OsSystemTime date{};
    date.month = static_cast<uint16_t>(leading_number(parts[0]));
    date.day = static_cast<uint16_t>(leading_number(parts[1]));
    date.year = static_cast<uint16_t>(leading_number(parts[2]));
    uint64_t now_units = 0;
    uint64_t date_units = 0;
    if (!os_system_time_to_file_time(now, &now_units) ||
        !os_system_time_to_file_time(date, &date_units)) {
        return true;
    }
    int64_t lifetime = 0;
    if (wide_equal_nocase(lifetime_unit, u"DAYS")) {
        lifetime = int64_t{lifetime_count} * kSecondsPerDay;
    } else if (wide_equal_nocase(lifetime_unit, u"WEEKS")) {
        lifetime = int64_t{lifetime_count} * kSecondsPerWeek;
    } else {
        return true;
    }
    // Seconds since 1601 fit 64 signed bits many times over, and so does any lifetime.
    auto now_seconds = static_cast<int64_t>(now_units / kFileTimeUnitsPerSecond);
    auto date_seconds = static_cast<int64_t>(date_units / kFileTimeUnitsPerSecond);
    return now_seconds >= date_seconds + lifetime;
}
