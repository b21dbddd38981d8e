#include "time/calendar.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace orrim::native {

double julian_day(std::int32_t year, int month, int day, double hour) {
    std::int64_t y = year;
    std::int64_t m = month;
    if (m < 3) {
        y -= 1;
        m += 12;
    }
    const auto a = static_cast<std::int64_t>(std::floor(static_cast<double>(y) / 100.0));
    const auto b = static_cast<std::int64_t>(static_cast<double>(2 - a) +
                                             std::floor(0.25 * static_cast<double>(a)));
    return std::floor(365.25 * static_cast<double>(y + 4716)) +
           std::floor(30.6001 * static_cast<double>(m + 1)) + static_cast<double>(day) +
           static_cast<double>(b) - 1524.5 + hour / 24.0;
}

CalendarDate calendar_from_jd(double jd) {
    if (!std::isfinite(jd)) {
        throw std::invalid_argument("calendar_from_jd: jd must be finite");
    }
    // Beyond this the year no longer fits 32 bits; rejecting it first also keeps every
    // integer step below well inside 64 bits.
    if (std::fabs(jd) > 1e12) {
        throw std::invalid_argument(
            "calendar_from_jd: jd is outside the representable calendar range");
    }
    const double x = jd + 0.5;
    const double z = std::floor(x);
    const double f = x - z;
    const auto alpha = static_cast<std::int64_t>(std::floor((z - 1867216.25) / 36524.25));
    const auto a = static_cast<std::int64_t>(z + 1.0 + static_cast<double>(alpha) -
                                             std::floor(0.25 * static_cast<double>(alpha)));
    const std::int64_t b = a + 1524;
    const auto c = static_cast<std::int64_t>(std::floor((static_cast<double>(b) - 122.1) / 365.25));
    const std::int64_t d =
        b - static_cast<std::int64_t>(std::floor(static_cast<double>(c) * 365.25));
    const auto e = static_cast<std::int64_t>(std::floor(static_cast<double>(d) / 30.6001));
    const auto day = static_cast<std::int64_t>(static_cast<double>(d) -
                                               std::floor(static_cast<double>(e) * 30.6001));
    const std::int64_t month = e <= 13 ? e - 1 : e - 13;
    const std::int64_t year = c - 4716 + (month < 3 ? 1 : 0);
    if (year < std::numeric_limits<std::int32_t>::min() ||
        year > std::numeric_limits<std::int32_t>::max()) {
        throw std::invalid_argument(
            "calendar_from_jd: jd is outside the representable calendar range");
    }
    return {static_cast<std::int32_t>(year), static_cast<int>(month), static_cast<int>(day),
            f * 24.0};
}

} // namespace orrim::native
