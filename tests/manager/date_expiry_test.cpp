// The lifetime of a cache entry, at moments fixed through the time seam.
#include <cstdint>

#include <gtest/gtest.h>

#include "manager/date_expiry.h"
#include "platform/os/time.h"

namespace {

// The field between month and day stays 0, so a case fixes just the date and the clock. Parts left
// out mean midnight: at(2006, 12, 15) is the first moment of that day.
OsSystemTime at(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 0, uint16_t minute = 0,
                uint16_t second = 0, uint16_t ms = 0) {
    return OsSystemTime{year, month, 0, day, hour, minute, second, ms};
}

// Ties the fixed clock to a scope. The destructor hands null to the seam even when an expectation
// has failed, so one case's moment does not stay set for the next.
class FixedNow {
  public:
    explicit FixedNow(const OsSystemTime& time) { os_test_set_local_time(&time); }
    ~FixedNow() { os_test_set_local_time(nullptr); }
};

TEST(DateExpiry, Table) {
    struct Case {
        const char* what;
        const char16_t* date;
        int32_t count;
        const char16_t* unit;
        OsSystemTime now;
        bool expired;
    };
    // The lifetime runs from the date's midnight for count units, and its end already counts as
    // expired. From 12/01/2006, 2 weeks are 14 days, so 12/14 at 23:59:59.999 is still alive and
    // 12/15 at 00:00 is not. A date or unit that can't be read counts as expired. Cases such as
    // the two-digit year use a moment inside the lifetime the text seems to mean: 12/01 and 2 days
    // would reach 12/03, so "expired" on 12/02 can come only from the refusal.
    const Case cases[] = {
        {"two weeks, the last moment", u"12/01/2006", 2, u"weeks",
         at(2006, 12, 14, 23, 59, 59, 999), false},
        {"two weeks, from midnight on", u"12/01/2006", 2, u"weeks", at(2006, 12, 15), true},
        {"two weeks, a day later", u"12/01/2006", 2, u"WEEKS", at(2006, 12, 16, 12), true},
        {"before the date itself", u"12/01/2006", 2, u"Weeks", at(2006, 11, 20), false},
        {"count 0, the evening before", u"12/01/2006", 0, u"DAYS", at(2006, 11, 30, 23, 59, 59),
         false},
        {"count 0, the date's midnight", u"12/01/2006", 0, u"DAYS", at(2006, 12, 1), true},
        {"days in mixed case", u"12/01/2006", 3, u"dAyS", at(2006, 12, 3, 23, 59, 59), false},
        {"one-digit month", u"1/05/2007", 10, u"DAYS", at(2007, 1, 5), true},
        {"one-digit day", u"01/5/2007", 10, u"DAYS", at(2007, 1, 5), true},
        {"months are no unit", u"12/01/2006", 2, u"MONTHS", at(2006, 12, 2), true},
        {"no unit", u"12/01/2006", 2, nullptr, at(2006, 12, 2), true},
        {"empty date", u"", 2, u"DAYS", at(2006, 12, 2), true},
        {"no date", nullptr, 2, u"DAYS", at(2006, 12, 2), true},
        {"month 13", u"13/01/2007", 2, u"DAYS", at(2007, 1, 2), true},
        {"day 0", u"12/00/2006", 2, u"DAYS", at(2006, 12, 2), true},
        {"two-digit year", u"12/01/06", 2, u"DAYS", at(2006, 12, 2), true},
        {"letters for a month", u"ab/01/2006", 2, u"DAYS", at(2006, 12, 2), true},
        {"only two parts", u"12/01", 2, u"DAYS", at(2006, 12, 2), true},
        {"leap day, its last second", u"02/29/2008", 1, u"DAYS", at(2008, 2, 29, 23, 59, 59),
         false},
        {"leap day, the next midnight", u"02/29/2008", 1, u"DAYS", at(2008, 3, 1), true},
        {"leap day 2000", u"02/29/2000", 1, u"DAYS", at(2000, 2, 29, 12), false},
        {"no leap day in 2007", u"02/29/2007", 5, u"DAYS", at(2007, 2, 28), true},
        {"no leap day in 2100", u"02/29/2100", 5, u"DAYS", at(2100, 2, 28), true},
        {"across the missing leap day", u"02/28/2100", 1, u"DAYS", at(2100, 3, 1), true},
        {"a week over a leap day", u"02/25/2008", 1, u"WEEKS", at(2008, 3, 2, 23, 59, 59), false},
        {"a week over a leap day, ended", u"02/25/2008", 1, u"WEEKS", at(2008, 3, 3), true},
        {"blanks before a part", u" 12/ 01/ 2006", 1, u"DAYS", at(2006, 12, 1, 8), false},
        {"a blank before a slash", u"12 /01/2006", 1, u"DAYS", at(2006, 12, 1, 8), true},
        {"text after the year", u"12/01/2006 extra", 1, u"DAYS", at(2006, 12, 1, 8), false},
        {"a longer year is cut at four", u"12/01/20069", 1, u"DAYS", at(2006, 12, 1, 8), false},
        // Counted in 64 bits: 2^31 - 1 weeks do not wrap round to a past moment.
        {"the longest lifetime", u"12/01/2006", INT32_MAX, u"WEEKS", at(2030, 1, 1), false},
        {"a negative lifetime", u"12/01/2006", -1, u"DAYS", at(2006, 11, 30, 12), true},
    };
    for (const Case& c : cases) {
        // Built anew in each round, before the call that reads the clock, and gone at the end of
        // the round.
        FixedNow now(c.now);
        // The case's text goes with the expectation, since the line number is the same for the
        // whole table.
        EXPECT_EQ(cache_entry_expired(c.date, c.count, c.unit), c.expired) << c.what;
    }
}

}  // namespace
