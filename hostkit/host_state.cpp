/*
 * Finds discs and their cache lists by key with a linear scan, and builds the date texts that
 * lists carry. A date is shifted by turning it into a day number, adding the days and turning it
 * back, so month ends and leap years need no special case. The find methods return pointers into
 * the state's own containers, which adding or removing discs can invalidate.
 */
#include "hostkit/host_state.h"

#include "platform/os/time.h"

namespace hostkit {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms),
// so a date some days away never needs the calendar rules spelled out.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
    // Years run from March here, so January and February count with the year before and a leap day
    // falls at the very end.
    year -= month <= 2 ? 1 : 0;
    // Integer division truncates toward zero; taking off 399 makes it round down, so year -1 lands
    // in era -1 as year 399 of it.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    // March is month 0, so April gives (153 * 1 + 2) / 5 = 31, the days that come before it.
    const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

void civil_from_days(int64_t days, int32_t* year, int32_t* month, int32_t* day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t day_of_era = days - era * 146097;
    // Takes leap days out before dividing: day 1460 ends a leap year, and (1460 - 1) / 365 gives
    // year 3 where 1460 / 365 would give 4.
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t shifted_month = (5 * day_of_year + 2) / 153;
    *day = static_cast<int32_t>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    *month = static_cast<int32_t>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    *year = static_cast<int32_t>(year_of_era + era * 400 + (*month <= 2 ? 1 : 0));
}

void append_digits(std::u16string* text, int32_t value, int width) {
    std::u16string digits;
    // Negating as unsigned gives the right magnitude even for the lowest int32_t, which has no
    // positive counterpart.
    uint32_t rest = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + rest % 10));
        rest /= 10;
    } while (rest != 0);
    while (digits.size() < static_cast<size_t>(width)) {
        digits.insert(digits.begin(), u'0');
    }
    if (value < 0) {
        digits.insert(digits.begin(), u'-');
    }
    *text += digits;
}

}  // namespace

Disc* HostState::FindDisc(std::u16string_view key) {
    for (Disc& disc : discs) {
        if (disc.key == key) {
            return &disc;
        }
    }
    return nullptr;
}

const Disc* HostState::FindDisc(std::u16string_view key) const {
    return const_cast<HostState*>(this)->FindDisc(key);
}

const CacheList* HostState::FindCache(std::u16string_view key) const {
    const Disc* disc = FindDisc(key);
    return disc != nullptr && disc->cache ? &*disc->cache : nullptr;
}

std::u16string cache_date(int32_t month, int32_t day, int32_t year) {
    std::u16string text;
    append_digits(&text, month, 2);
    text += u'/';
    append_digits(&text, day, 2);
    text += u'/';
    append_digits(&text, year, 4);
    return text;
}

std::u16string cache_date_after(int32_t month, int32_t day, int32_t year, int32_t days) {
    int32_t new_year = 0;
    int32_t new_month = 0;
    int32_t new_day = 0;
    // For example, 12/30/2023 plus 3 days gives 01/02/2024.
    civil_from_days(days_from_civil(year, month, day) + days, &new_year, &new_month, &new_day);
    return cache_date(new_month, new_day, new_year);
}

std::u16string cache_date_from_today(int32_t days) {
    const OsSystemTime now = os_local_time();
    return cache_date_after(now.month, now.day, now.year, days);
}

}  // namespace hostkit
