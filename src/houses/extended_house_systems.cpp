#include "houses/extended_house_systems.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "houses/house_positions.hpp"
#include "houses/local_angles.hpp"
#include "math/angles.hpp"
#include "math/constants.hpp"

namespace orrim::native {

namespace {

// Opposite houses are the 180-degree complements of cusps 1, 2, 3, 10, 11, 12.
HouseCusps fill_quadrants(double asc, double c2, double c3, double mc, double c11, double c12) {
    const auto w = wrap_degrees_zero_at_full_turn;
    return {w(asc),         w(c2),         w(c3),         w(mc + 180.0),
            w(c11 + 180.0), w(c12 + 180.0), w(asc + 180.0), w(c2 + 180.0),
            w(c3 + 180.0),  w(mc),         w(c11),        w(c12)};
}

// Twelve 30-degree steps from cusp `first` (index 0 = cusp 1) at longitude start.
HouseCusps equal_steps(double start, int first) {
    HouseCusps c{};
    for (int i = 0; i < 12; ++i) {
        c[static_cast<std::size_t>((first + i) % 12)] =
            wrap_degrees_zero_at_full_turn(start + 30.0 * i);
    }
    return c;
}

// Ecliptic longitude of the equator point of right ascension ra (degrees), along the
// great circle through the poles of the ecliptic: atan2(sin ra cos eps, cos ra).
double ecliptic_longitude_of_equator_point(double ra, double obliquity) {
    const double a = ra * kDegToRad;
    return wrap_degrees_zero_at_full_turn(
        std::atan2(std::sin(a) * std::cos(obliquity * kDegToRad), std::cos(a)) * kRadToDeg);
}

// Alcabitius: the Ascendant's diurnal semi-arc DSA = 90 + AD, with the ascensional
// difference sin AD = tan(lat) tan(dec), and nocturnal semi-arc NSA = 180 - DSA,
// trisected in right ascension: cusps 11, 12 at ARMC + DSA/3, + 2 DSA/3; cusps 2, 3 at
// ARMC + 180 - 2 NSA/3, - NSA/3; each cusp the ecliptic point on that hour circle.
HouseCusps alcabitius_houses(double armc, double obliquity, double lat) {
    const double asc = asc_from_armc(armc, obliquity, lat);
    const double mc = mc_from_armc(armc, obliquity);
    const double sin_dec = std::sin(obliquity * kDegToRad) * std::sin(asc * kDegToRad);
    const double tan_dec = sin_dec / std::sqrt(std::max(0.0, 1.0 - sin_dec * sin_dec));
    const double x = std::clamp(std::tan(lat * kDegToRad) * tan_dec, -1.0, 1.0);
    const double dsa = 90.0 + std::asin(x) * kRadToDeg;
    const double nsa = 180.0 - dsa;
    return fill_quadrants(asc, mc_from_armc(armc + 180.0 - 2.0 * nsa / 3.0, obliquity),
                          mc_from_armc(armc + 180.0 - nsa / 3.0, obliquity), mc,
                          mc_from_armc(armc + dsa / 3.0, obliquity),
                          mc_from_armc(armc + 2.0 * dsa / 3.0, obliquity));
}

// Topocentric: the ecliptic point rising at oblique ascension oa under the pole whose
// tangent is k tan(lat), i.e. the Ascendant of sidereal angle oa - 90 at that pole.
double topocentric_cusp(double oa, double obliquity, double tan_lat, double k) {
    return asc_from_armc(oa - 90.0, obliquity, std::atan(k * tan_lat) * kRadToDeg);
}

HouseCusps topocentric_houses(double armc, double obliquity, double lat) {
    const double t = std::tan(lat * kDegToRad);
    return fill_quadrants(asc_from_armc(armc, obliquity, lat),
                          topocentric_cusp(armc + 120.0, obliquity, t, 2.0 / 3.0),
                          topocentric_cusp(armc + 150.0, obliquity, t, 1.0 / 3.0),
                          mc_from_armc(armc, obliquity),
                          topocentric_cusp(armc + 30.0, obliquity, t, 1.0 / 3.0),
                          topocentric_cusp(armc + 60.0, obliquity, t, 2.0 / 3.0));
}

std::string format_degrees(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// The shortest text that reads back as v: a latitude as the caller gave it (89.99999 is
// not rounded to 90).
std::string format_exact(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

} // namespace

const char* house_system_name(char system) {
    switch (system) {
    case 'B': return "Alcabitius";
    case 'C': return "Campanus";
    case 'D': return "Equal (MC)";
    case 'E': return "Equal";
    case 'K': return "Koch";
    case 'M': return "Morinus";
    case 'O': return "Porphyry";
    case 'P': return "Placidus";
    case 'R': return "Regiomontanus";
    case 'T': return "Topocentric";
    case 'V': return "Vehlow";
    case 'W': return "Whole Sign";
    case 'X': return "Meridian";
    case 'F': return "Carter";
    case 'G': return "Gauquelin";
    case 'H': return "Horizon";
    case 'I': return "Sunshine";
    case 'i': return "Sunshine (Makransky)";
    case 'J': return "Savard-A";
    case 'L': return "Pullen SD";
    case 'N': return "Equal (Aries)";
    case 'Q': return "Pullen SR";
    case 'S': return "Sripati";
    case 'U': return "Krusinski-Pisa";
    case 'Y': return "APC";
    default: return "";
    }
}

bool house_system_fails_at(char system, double obliquity, double lat) {
    if (system != 'P' && system != 'K' && system != 'T' && system != 'G') {
        return false;
    }
    return std::fabs(lat) > 90.0 - std::fabs(obliquity);
}

HouseCusps extended_house_cusps(double armc, double obliquity, double lat, char system,
                                PolarRule polar) {
    return extended_house_cusps(armc, obliquity, lat, system, polar,
                                std::numeric_limits<double>::quiet_NaN());
}

HouseCusps extended_house_cusps(double armc, double obliquity, double lat, char system,
                                PolarRule polar, double sun_dec) {
    if (!std::isfinite(armc) || !std::isfinite(obliquity) || !std::isfinite(lat)) {
        throw std::invalid_argument("house cusps need a finite armc, obliquity and latitude");
    }
    if (!(lat >= -90.0 && lat <= 90.0)) {
        throw std::invalid_argument("house cusps latitude must be within [-90, 90]");
    }
    // At 90 degrees the ecliptic passes through the poles and the cusps are undefined.
    if (!(obliquity >= 0.0 && obliquity < 90.0)) {
        throw std::invalid_argument("house cusps obliquity must be within [0, 90) degrees, not " +
                                    format_exact(obliquity));
    }
    if (*house_system_name(system) == '\0' || system == 'G') {
        throw std::invalid_argument(std::string("Unsupported native house system: ") + system);
    }
    const double asc = asc_from_armc(armc, obliquity, lat);
    const double mc = mc_from_armc(armc, obliquity);
    if (house_system_fails_at(system, obliquity, lat)) {
        if (polar == PolarRule::kPorphyry) {
            return calculate_houses_cusps(armc, obliquity, lat, asc, mc, 'O');
        }
        throw std::domain_error(std::string(house_system_name(system)) +
                                " houses are undefined above the polar circle (latitude " +
                                format_exact(lat) + ", obliquity " + format_degrees(obliquity) +
                                "): some cusp degrees never rise or set");
    }
    if (house_system_needs_sun(system) && !std::isfinite(sun_dec)) {
        throw std::invalid_argument(std::string(house_system_name(system)) +
                                    " houses need the Sun's declination");
    }
    switch (system) {
    case 'F':
    case 'H':
    case 'I':
    case 'i':
    case 'J':
    case 'L':
    case 'N':
    case 'Q':
    case 'S':
    case 'U':
    case 'Y': {
        HouseCusps c{};
        if (!more_house_cusps(armc, obliquity, lat, system, sun_dec, c)) {
            if (polar == PolarRule::kPorphyry) {
                return calculate_houses_cusps(armc, obliquity, lat, asc, mc, 'O');
            }
            throw std::domain_error(std::string(house_system_name(system)) +
                                    " houses are undefined where the Sun is circumpolar "
                                    "(latitude " + format_degrees(lat) + ", Sun's declination " +
                                    format_degrees(sun_dec) + ")");
        }
        return c;
    }
    case 'B':
        return alcabitius_houses(armc, obliquity, lat);
    case 'D':
        return equal_steps(mc, 9);
    case 'M':
    case 'X': {
        // Cusp 1 at right ascension ARMC + 90, then 30-degree steps along the equator.
        HouseCusps c{};
        for (std::size_t i = 0; i < 12; ++i) {
            const double ra = armc + 90.0 + 30.0 * static_cast<double>(i);
            c[i] = system == 'M' ? ecliptic_longitude_of_equator_point(ra, obliquity)
                                 : mc_from_armc(ra, obliquity);
        }
        return c;
    }
    case 'T':
        return topocentric_houses(armc, obliquity, lat);
    case 'V':
        return equal_steps(asc - 15.0, 0);
    default:
        break;
    }
    return calculate_houses_cusps(armc, obliquity, lat, asc, mc, system);
}

} // namespace orrim::native
