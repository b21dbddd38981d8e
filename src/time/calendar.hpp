// Conversion between proleptic Gregorian calendar dates and Julian days.
#pragma once

#include <cstdint>

namespace orrim::native {

// Calendar date with the time of day carried as fractional hours.
struct CalendarDate {
    std::int32_t year = 0;
    int month = 0;
    int day = 0;
    double hour = 0.0;
};

// Julian day of a proleptic Gregorian date (no switch to the Julian calendar before 1582);
// January and February count as months 13 and 14 of the previous year. Out-of-range months
// and days are not rejected: the formula is simply evaluated.
//   A = floor(Y / 100), B = 2 - A + floor(A / 4),
//   JD = floor(365.25 (Y + 4716)) + floor(30.6001 (M + 1)) + D + B - 1524.5 + h / 24.
// (Meeus, Astronomical Algorithms, 2nd ed., eq. 7.1.)
double julian_day(std::int32_t year, int month, int day, double hour = 0.0);

// Proleptic Gregorian date of a Julian day, the inverse of julian_day; the day is an
// integer and the fraction of the day is returned only as hours. (Meeus, chapter 7.)
// Throws std::invalid_argument "calendar_from_jd: jd must be finite" for NaN or infinity
// and "calendar_from_jd: jd is outside the representable calendar range" when the year
// does not fit a 32-bit integer.
CalendarDate calendar_from_jd(double jd);

} // namespace orrim::native
