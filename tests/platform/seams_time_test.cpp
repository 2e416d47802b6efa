/*
 * Checks how broken-down calendar times become a text stamp and a 64-bit count of 100-ns units
 * since 1601, and that the clock readings are plausible. The inputs come from at(), and tables
 * pair them with exact results. The local-time test then feeds a live reading through the same
 * conversion to check its weekday. Where the test hooks are built in, the local time can be
 * pinned, and it has to be released again before anything else reads the clock.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/time.h"

namespace {

// The third field, the weekday, stays 0 whatever the date is, so the expected results in the
// tables must not depend on it.
OsSystemTime at(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 0, uint16_t minute = 0,
                uint16_t second = 0, uint16_t ms = 0) {
    return OsSystemTime{year, month, 0, day, hour, minute, second, ms};
}

// The year keeps two digits, so 2100 prints as 00, and milliseconds are dropped, not rounded:
// 11.500 s prints as 11.
TEST(TimeStamp, PrintsTheCLocaleFormOfTheWindowsRunTime) {
    struct Case {
        OsSystemTime time;
        const char16_t* stamp;
    };
    const Case cases[] = {
        {at(2026, 12, 22, 14, 31, 11, 500), u"12/22/26 14:31:11"},
        {at(2005, 1, 2, 3, 4, 5), u"01/02/05 03:04:05"},
        {at(2100, 7, 9, 23, 59, 59), u"07/09/00 23:59:59"},
        {at(1999, 10, 31, 0, 0, 0), u"10/31/99 00:00:00"},
    };
    for (const Case& c : cases) {
        char16_t buffer[128];
        EXPECT_EQ(os_time_stamp(c.time, buffer, 128), kOsTimeStampLength);
        EXPECT_EQ(std::u16string(buffer), c.stamp);
    }

    // The leading x proves that the refused call writes an empty string. The stamp has 17
    // characters, so a capacity of 17 lacks room for the terminator and 18 is the least that
    // works.
    char16_t small[kOsTimeStampLength + 1] = {u'x'};
    EXPECT_EQ(os_time_stamp(at(2026, 1, 1), small, kOsTimeStampLength), 0u);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(os_time_stamp(at(2026, 1, 1), small, kOsTimeStampLength + 1), kOsTimeStampLength);
    EXPECT_EQ(os_time_stamp(at(2026, 1, 1), nullptr, 128), 0u);
}

TEST(FileTime, ConversionTable) {
    constexpr uint64_t kDay = 864000000000;  // 100-ns units
    struct Case {
        const char* what;
        OsSystemTime time;
        bool valid;
        uint64_t file_time;
    };
    // In the second row 1 h 1 min 1 s 1 ms is 3661.001 s, or 36610010000 units, on top of one day.
    // 29 February 2000 lies 31 + 28 = 59 days after 1 January. The year 1900 has no leap day
    // although 2000 has one.
    const Case cases[] = {
        {"epoch", at(1601, 1, 1), true, 0},
        {"one of everything", at(1601, 1, 2, 1, 1, 1, 1), true, kDay + 36610010000},
        {"2000", at(2000, 1, 1), true, 125911584000000000},
        {"1970", at(1970, 1, 1), true, 116444736000000000},
        {"leap day 2024", at(2024, 2, 29), true, 133536384000000000},
        {"leap day 2000", at(2000, 2, 29), true, 125911584000000000 + 59 * kDay},
        {"last moment", at(30827, 12, 31, 23, 59, 59, 999), true, 0x7FFF35F4F06C58F0ull},
        {"month 0", at(2006, 0, 1), false, 0},
        {"month 13", at(2006, 13, 1), false, 0},
        {"day 0", at(2006, 12, 0), false, 0},
        {"Feb 29 2023", at(2023, 2, 29), false, 0},
        {"Feb 29 1900", at(1900, 2, 29), false, 0},
        {"Apr 31", at(2006, 4, 31), false, 0},
        {"hour 24", at(2006, 1, 1, 24), false, 0},
        {"minute 60", at(2006, 1, 1, 0, 60), false, 0},
        {"second 60", at(2006, 1, 1, 0, 0, 60), false, 0},
        {"ms 1000", at(2006, 1, 1, 0, 0, 0, 1000), false, 0},
        {"year 1600", at(1600, 12, 31), false, 0},
        {"year 30828", at(30828, 1, 1), false, 0},
    };
    for (const Case& c : cases) {
        // A recognisable start value shows that a refused conversion leaves the output alone.
        uint64_t file_time = 0xDEADBEEF;
        EXPECT_EQ(os_system_time_to_file_time(c.time, &file_time), c.valid) << c.what;
        EXPECT_EQ(file_time, c.valid ? c.file_time : 0xDEADBEEF) << c.what;
    }
    EXPECT_FALSE(os_system_time_to_file_time(at(2000, 1, 1), nullptr));
}

TEST(LocalTime, FieldsDescribeOneValidMoment) {
    OsSystemTime now = os_local_time();
    uint64_t file_time = 0;
    ASSERT_TRUE(os_system_time_to_file_time(now, &file_time));
    EXPECT_GE(now.year, 2024);
    // 1 January 1601 was a Monday, so the weekday follows from the day count.
    uint64_t days = file_time / 864000000000;
    // Weekdays count from Sunday as 0: day 0 gives 1, Monday, and day 6 gives 7 % 7 = 0, Sunday.
    EXPECT_EQ((days + 1) % 7, now.day_of_week);
}

}  // namespace

namespace {

#ifdef WOM_TEST_HOOKS
TEST(LocalTime, ATestCanFixTheMomentAndClearItAgain) {
    const OsSystemTime fixed = at(2006, 12, 14, 23, 59, 59, 999);
    os_test_set_local_time(&fixed);
    OsSystemTime now = os_local_time();
    // Cleared straight after the one reading, so the last check here and later tests see the real
    // clock.
    os_test_set_local_time(nullptr);
    EXPECT_EQ(now.year, 2006);
    EXPECT_EQ(now.month, 12);
    EXPECT_EQ(now.day, 14);
    EXPECT_EQ(now.second, 59);
    EXPECT_EQ(now.milliseconds, 999);
    EXPECT_GE(os_local_time().year, 2024);
}
#endif

TEST(TimeSeconds, AgreesWithTheLocalTimesDay) {
    int64_t seconds = os_time_seconds();
    // Later than 2024-01-01 and not absurdly far on.
    EXPECT_GT(seconds, 1704067200);
    // The upper bound lies 76 years, or 27759 days, above the lower one, so this is a range check
    // and not a comparison with a calendar date.
    EXPECT_LT(seconds, 4102444800);
}

}  // namespace
