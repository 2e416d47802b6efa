/*
 * Reads the system clock as seconds or as broken-down local time, converts such a time to a count
 * of 100-nanosecond units since 1601, and formats it as a fixed-width stamp. Local time comes from
 * the test hook when one is fixed. The conversion works on the fields as given and applies no time
 * zone.
 */
#include "platform/os/time.h"

#include <time.h>

#include "platform/os/test_faults.h"

namespace {

bool is_leap(uint32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

uint32_t days_in_month(uint32_t year, uint32_t month) {
    static constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// Days from 1601-01-01 to the given date (valid, proleptic Gregorian).
uint64_t days_since_1601(uint32_t year, uint32_t month, uint32_t day) {
    // 1601 opens a 400-year Gregorian cycle, so plain divisions count the leap days of the
    // completed years. For 1970-01-01, years is 369 and the sum is 134685 + 92 - 3 + 0 = 134774
    // days.
    uint64_t years = year - 1601;
    uint64_t days = years * 365 + years / 4 - years / 100 + years / 400;
    for (uint32_t m = 1; m < month; ++m) {
        days += days_in_month(year, m);
    }
    return days + day - 1;
}

// Writes exactly two digits with a leading zero, so 7 becomes "07"; hundreds are dropped and no
// terminator is added.
void put_two(char16_t* at, uint32_t value) {
    at[0] = static_cast<char16_t>(u'0' + value / 10 % 10);
    at[1] = static_cast<char16_t>(u'0' + value % 10);
}

}  // namespace

int64_t os_time_seconds() {
    return static_cast<int64_t>(::time(nullptr));
}

OsSystemTime os_local_time() {
    OsSystemTime fixed;
    if (os_test_fixed_local_time(&fixed)) {
        return fixed;
    }
    timespec now;
    // One reading supplies both the calendar fields and the milliseconds, so they belong to the
    // same instant.
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    OsSystemTime time;
    time.year = static_cast<uint16_t>(local.tm_year + 1900);
    time.month = static_cast<uint16_t>(local.tm_mon + 1);
    time.day_of_week = static_cast<uint16_t>(local.tm_wday);
    time.day = static_cast<uint16_t>(local.tm_mday);
    time.hour = static_cast<uint16_t>(local.tm_hour);
    time.minute = static_cast<uint16_t>(local.tm_min);
    // A leap second reads as the last ordinary one, as Windows has none.
    time.second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    time.milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
    return time;
}

bool os_system_time_to_file_time(const OsSystemTime& time, uint64_t* file_time) {
    // The month is checked before days_in_month uses it as a table index. The weekday is not
    // examined, and a rejected time leaves *file_time untouched.
    if (file_time == nullptr || time.year < 1601 || time.year > 30827 || time.month < 1 ||
        time.month > 12 || time.day < 1 || time.day > days_in_month(time.year, time.month) ||
        time.hour > 23 || time.minute > 59 || time.second > 59 || time.milliseconds > 999) {
        return false;
    }
    // The 64-bit day count keeps the arithmetic wide. Midnight on 1970-01-01 gives 134774 * 86400
    // = 11644473600 seconds, then 116444736000000000 units after scaling.
    uint64_t seconds = days_since_1601(time.year, time.month, time.day) * 86400 +
                       time.hour * 3600u + time.minute * 60u + time.second;
    *file_time = (seconds * 1000 + time.milliseconds) * 10000;
    return true;
}

uint32_t os_time_stamp(const OsSystemTime& time, char16_t* buffer, uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) {
        return 0;
    }
    // The terminator needs room too; a shorter buffer gets an empty string, not a truncated stamp.
    if (capacity < kOsTimeStampLength + 1) {
        buffer[0] = 0;
        return 0;
    }
    // The Windows run-time's "%c" in the C locale: no weekday or month name, two-digit year.
    put_two(buffer, time.month);
    buffer[2] = u'/';
    put_two(buffer + 3, time.day);
    buffer[5] = u'/';
    put_two(buffer + 6, time.year % 100);
    buffer[8] = u' ';
    put_two(buffer + 9, time.hour);
    buffer[11] = u':';
    put_two(buffer + 12, time.minute);
    buffer[14] = u':';
    put_two(buffer + 15, time.second);
    buffer[kOsTimeStampLength] = 0;
    return kOsTimeStampLength;
}
