#pragma once
// The calendar date of a day count since 1970-01-01, by arithmetic: years are counted
// from March, so that a leap day ends its year. The dates of FILETIMEs and DOS times
// are made in loops over whole folders, where the C library's conversion would cost
// more than the rest of the work.

#include <cstdint>

namespace byteio {

struct TCivilDate {
    std::int64_t Year;
    int Month;  // 1-12
    int Day;    // 1-31
};

constexpr TCivilDate CivilFromDays(std::int64_t daysSince1970)
{
    const std::int64_t z = daysSince1970 + 719468;  // days since 0000-03-01
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Days from 1601-01-01, where FILETIMEs count from, to 1970-01-01.
inline constexpr std::int64_t FileTimeEpochDaysBefore1970 = 134774;

}  // namespace byteio
