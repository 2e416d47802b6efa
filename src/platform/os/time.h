// Local time, the validating file-time conversion and the C library's "%c" stamp (GetLocalTime,
// SystemTimeToFileTime, "%c" in the C locale as the Windows run-time prints it).
#pragma once

#include <cstdint>

// The SYSTEMTIME fields in their order; day_of_week 0 is Sunday.
struct OsSystemTime {
    uint16_t year;
    uint16_t month;
    uint16_t day_of_week;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};

// Length of the "%c" stamp, "MM/DD/YY HH:MM:SS".
inline constexpr uint32_t kOsTimeStampLength = 17;

OsSystemTime os_local_time();
/* The local date and time now (a fixed one while a test has set one). */
int64_t os_time_seconds();
/* Seconds since 1970-01-01 00:00 UTC, the C library's time(). */
bool os_system_time_to_file_time(const OsSystemTime& time, uint64_t* file_time);
/* 100-ns units since 1601-01-01 00:00; false (nothing stored) for month 0 or 13, day 0 or past
   the month's end, hour > 23, minute or second > 59, milliseconds > 999, year outside
   1601..30827. day_of_week is not looked at. */
uint32_t os_time_stamp(const OsSystemTime& time, char16_t* buffer, uint32_t capacity);
/* "%m/%d/%y %H:%M:%S" of the time with its terminator; the length, or 0 (buffer emptied when it
   has room for one unit) when the stamp and its terminator do not fit. */

#ifdef WOM_TEST_HOOKS
void os_test_set_local_time(const OsSystemTime* time);
/* Makes os_local_time return *time until cleared with null, so date logic can be tested at
   chosen moments. Process-wide; the time given is not checked. */
#endif
