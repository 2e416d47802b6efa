// Whether a cache entry's lifetime has run out: the cache list's date (month/day/year) plus the
// entry's lifetime count in days or weeks, against the current local time.
#pragma once

#include <cstdint>

bool cache_entry_expired(const char16_t* list_date, int32_t lifetime_count,
                         const char16_t* lifetime_unit);
/* True when expired: now is at or after the date's midnight plus the lifetime. A date that does
   not read as MM/DD/YYYY (at most two, two and four characters, a slash between), names no
   real day, or a unit other than DAYS or WEEKS (any case) counts as expired. */
