#include "platform/os/time.h"

#include <windows.h>

#include <ctime>
#include <cwchar>

#include "platform/os/test_faults.h"

namespace {

bool is_leap(uint32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

uint32_t days_in_month(uint32_t year, uint32_t month) {
    static constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

int64_t os_time_seconds() {
    // 64 bits even in this 32-bit build, where the run-time's time_t may be 32.
    return static_cast<int64_t>(_time64(nullptr));
}

OsSystemTime os_local_time() {
    OsSystemTime fixed;
    if (os_test_fixed_local_time(&fixed)) {
        return fixed;
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    return OsSystemTime{now.wYear, now.wMonth,  now.wDayOfWeek, now.wDay,
                        now.wHour, now.wMinute, now.wSecond,    now.wMilliseconds};
}

bool os_system_time_to_file_time(const OsSystemTime& time, uint64_t* file_time) {
    // Windows refuses a day past the month's end and a year past 30827 itself; wine rolls the
    // day into the next month and takes the year, so the seam checks both before it asks.
    if (file_time == nullptr || time.year > 30827 || time.month < 1 || time.month > 12 ||
        time.day < 1 || time.day > days_in_month(time.year, time.month)) {
        return false;
    }
    const SYSTEMTIME in{time.year, time.month,  time.day_of_week, time.day,
                        time.hour, time.minute, time.second,      time.milliseconds};
    FILETIME out;
    if (!SystemTimeToFileTime(&in, &out)) {
        return false;
    }
    *file_time = (static_cast<uint64_t>(out.dwHighDateTime) << 32) | out.dwLowDateTime;
    return true;
}

uint32_t os_time_stamp(const OsSystemTime& time, char16_t* buffer, uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) {
        return 0;
    }
    if (capacity < kOsTimeStampLength + 1) {
        buffer[0] = 0;
        return 0;
    }
    // The run-time's own "%c"; the module never changes the C locale, so this is its form.
    std::tm parts{};
    parts.tm_year = time.year - 1900;
    parts.tm_mon = time.month - 1;
    parts.tm_mday = time.day;
    parts.tm_hour = time.hour;
    parts.tm_min = time.minute;
    parts.tm_sec = time.second;
    parts.tm_wday = time.day_of_week;
    wchar_t stamp[64];
    const size_t n = std::wcsftime(stamp, sizeof stamp / sizeof stamp[0], L"%c", &parts);
    if (n == 0 || n + 1 > capacity) {
        buffer[0] = 0;
        return 0;
    }
    for (size_t i = 0; i <= n; ++i) {
        buffer[i] = static_cast<char16_t>(stamp[i]);
    }
    return static_cast<uint32_t>(n);
}
