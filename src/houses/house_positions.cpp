#include "houses/house_positions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "houses/local_angles.hpp"
#include "math/angles.hpp"
#include "math/constants.hpp"

namespace orrim::native {

namespace {

constexpr double kTiny = 1e-10;               // degrees: snapping of quarter turns
constexpr double kMilliArcsec = 1.0 / 3600000.0; // a cusp's own point counts in its house

double sind(double x) { return std::sin(x * kDegToRad); }
double cosd(double x) { return std::cos(x * kDegToRad); }
double tand(double x) { return std::tan(x * kDegToRad); }
double asind(double x) { return std::asin(std::clamp(x, -1.0, 1.0)) * kRadToDeg; }
double acosd(double x) { return std::acos(std::clamp(x, -1.0, 1.0)) * kRadToDeg; }
double atand(double x) { return std::atan(x) * kRadToDeg; }
double atan2d(double y, double x) { return std::atan2(y, x) * kRadToDeg; }
double wrap(double x) { return wrap_degrees_zero_at_full_turn(x); }

// a - b folded into (-180, 180].
double signed_difference(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0) {
        d -= 360.0;
    } else if (d <= -180.0) {
        d += 360.0;
    }
    return d;
}

// Rotation of a direction (lon, lat) about the x axis by e: from equatorial to ecliptic
// coordinates for e = obliquity, back for e = -obliquity; degrees.
void rotate_about_x(double lon, double lat, double e, double& lon_out, double& lat_out) {
    const double cl = cosd(lat);
    const double x = cl * cosd(lon);
    const double y = cl * sind(lon);
    const double z = sind(lat);
    const double y2 = y * cosd(e) + z * sind(e);
    const double z2 = -y * sind(e) + z * cosd(e);
    lon_out = wrap(atan2d(y2, x));
    lat_out = asind(z2);
}

// The ecliptic longitude on the hour circle of right ascension ra.
double on_hour_circle(double ra, double obliquity) { return mc_from_armc(ra, obliquity); }

// The Ascendant kept in the eastern half (within the polar circles it may be found on
// the western side of the MC: then its opposite).
double eastern_ascendant(double armc, double obliquity, double lat) {
    const double asc = asc_from_armc(armc, obliquity, lat);
    const double mc = mc_from_armc(armc, obliquity);
    return signed_difference(asc, mc) < 0.0 ? wrap(asc + 180.0) : asc;
}

HouseCusps opposite_fill(double c1, double c2, double c3, double c10, double c11, double c12) {
    return {wrap(c1),         wrap(c2),         wrap(c3),         wrap(c10 + 180.0),
            wrap(c11 + 180.0), wrap(c12 + 180.0), wrap(c1 + 180.0),  wrap(c2 + 180.0),
            wrap(c3 + 180.0),  wrap(c10),         wrap(c11),        wrap(c12)};
}

// Campanus's construction by oblique ascendants at latitude fi and sidereal angle th:
// cusps 11, 12, 2, 3 (Holden 1977).
void campanus_cusps(double th, double fi, double obliquity, double& c11, double& c12,
                    double& c2, double& c3) {
    const double fh1 = asind(sind(fi) / 2.0);
    const double fh2 = asind(std::sqrt(3.0) / 2.0 * sind(fi));
    const double cf = cosd(fi);
    double xh1 = 0.0;
    double xh2 = 0.0;
    if (cf == 0.0) {
        xh1 = xh2 = fi > 0.0 ? 90.0 : 270.0;
    } else {
        xh1 = atand(std::sqrt(3.0) / cf);
        xh2 = atand(1.0 / std::sqrt(3.0) / cf);
    }
    c11 = oblique_ascendant(th + 90.0 - xh1, fh1, obliquity);
    c12 = oblique_ascendant(th + 90.0 - xh2, fh2, obliquity);
    c2 = oblique_ascendant(th + 90.0 + xh2, fh2, obliquity);
    c3 = oblique_ascendant(th + 90.0 + xh1, fh1, obliquity);
}

// Horizon (azimuthal) houses: the house circles are verticals through the zenith at
// azimuths 30 degrees apart, cusp 1 on the prime vertical, cusp 10 the MC. They are
// Campanus's circles of the co-latitude with the meridian turned by 180 degrees.
HouseCusps horizon_houses(double armc, double obliquity, double lat) {
    double fi = lat > 0.0 ? 90.0 - lat : -90.0 - lat;
    if (std::fabs(std::fabs(fi) - 90.0) < kTiny) {
        fi = fi < 0.0 ? -90.0 + kTiny : 90.0 - kTiny;
    }
    const double th = wrap(armc + 180.0);
    double c11 = 0.0;
    double c12 = 0.0;
    double c2 = 0.0;
    double c3 = 0.0;
    campanus_cusps(th, fi, obliquity, c11, c12, c2, c3);
    const double c1 = oblique_ascendant(th + 90.0, fi, obliquity);
    return opposite_fill(c1 + 180.0, c2 + 180.0, c3 + 180.0, mc_from_armc(armc, obliquity),
                         c11 + 180.0, c12 + 180.0);
}

// Carter's poli-equatorial houses: hour circles 30 degrees apart in right ascension from
// the Ascendant's (C. E. O. Carter, "Essays on the Foundations of Astrology", 1947).
HouseCusps carter_houses(double armc, double obliquity, double lat) {
    const double asc = eastern_ascendant(armc, obliquity, lat);
    const double ra = ecliptic_right_ascension(asc, obliquity);
    return opposite_fill(asc, on_hour_circle(ra + 30.0, obliquity),
                         on_hour_circle(ra + 60.0, obliquity),
                         on_hour_circle(ra + 270.0, obliquity),
                         on_hour_circle(ra + 300.0, obliquity),
                         on_hour_circle(ra + 330.0, obliquity));
}

// Pullen's sinusoidal delta (1994): in a quadrant of q degrees the three houses are
// 30 + d, 30 + 2d, 30 + d with d = (q - 90) / 4; a quadrant of 30 degrees or less has a
// middle house of zero width.
HouseCusps pullen_delta_houses(double asc, double mc) {
    const double acmc = signed_difference(asc, mc);
    const double q1 = 180.0 - acmc;
    double c11 = 0.0;
    double c12 = 0.0;
    double c2 = 0.0;
    double c3 = 0.0;
    double d = (acmc - 90.0) / 4.0;
    if (acmc <= 30.0) {
        c11 = c12 = mc + acmc / 2.0;
    } else {
        c11 = mc + 30.0 + d;
        c12 = mc + 60.0 + 3.0 * d;
    }
    d = (q1 - 90.0) / 4.0;
    if (q1 <= 30.0) {
        c2 = c3 = asc + q1 / 2.0;
    } else {
        c2 = asc + 30.0 + d;
        c3 = asc + 60.0 + 3.0 * d;
    }
    return opposite_fill(asc, c2, c3, mc, c11, c12);
}

// Pullen's sinusoidal ratio (2002): the houses of a quadrant q <= 90 in the ratio
// r : 1 : r of the smaller quadrant's r^3 : r^4 : r^3 (r the real root of the quartic
// that makes the houses of both quadrants grow by one ratio).
HouseCusps pullen_ratio_houses(double asc, double mc) {
    const double acmc = signed_difference(asc, mc);
    double q = acmc;
    if (q > 90.0) {
        q = 180.0 - q;
    }
    double x = 0.0;
    double xr = 0.0;
    double xr3 = 0.0;
    double xr4 = 180.0;
    if (q >= 1e-30) {
        const double third = 1.0 / 3.0;
        const double two23 = std::pow(4.0, third);
        const double c = (180.0 - q) / q;
        const double ccr = std::pow(c * c - c, third);
        const double cqx = std::sqrt(two23 * ccr + 1.0);
        const double r1 = 0.5 * cqx;
        const double r2 = 0.5 * std::sqrt(-2.0 * (1.0 - 2.0 * c) / cqx - two23 * ccr + 2.0);
        const double r = r1 + r2 - 0.5;
        x = q / (2.0 * r + 1.0);
        xr = r * x;
        xr3 = xr * r * r;
        xr4 = xr3 * r;
    }
    double c11 = 0.0;
    double c12 = 0.0;
    double c2 = 0.0;
    double c3 = 0.0;
    if (acmc > 90.0) {
        c11 = mc + xr3;
        c12 = c11 + xr4;
        c2 = asc + xr;
        c3 = c2 + x;
    } else {
        c11 = mc + xr;
        c12 = c11 + x;
        c2 = asc + xr3;
        c3 = c2 + xr4;
    }
    return opposite_fill(asc, c2, c3, mc, c11, c12);
}

// Sripati: the middles of the Porphyry houses are the cusps (the bhava sandhis of the
// Sripati Paddhati).
HouseCusps sripati_houses(double asc, double mc) {
    const double acmc = signed_difference(asc, mc);
    const double s1 = (180.0 - acmc) / 3.0;
    const double s4 = acmc / 3.0;
    return opposite_fill(asc - s4 * 0.5, asc + s1 * 0.5, asc + s1 * 1.5, mc - s1 * 0.5,
                         mc + s4 * 0.5, mc + s4 * 1.5);
}

// Unit vectors of the Ascendant and the zenith in equatorial coordinates.
void ascendant_and_zenith(double asc, double armc, double obliquity, double lat, double a[3],
                          double z[3]) {
    const double ra = ecliptic_right_ascension(asc, obliquity);
    const double dec = ecliptic_declination(asc, 0.0, obliquity);
    a[0] = cosd(dec) * cosd(ra);
    a[1] = cosd(dec) * sind(ra);
    a[2] = sind(dec);
    z[0] = cosd(armc) * cosd(lat);
    z[1] = sind(armc) * cosd(lat);
    z[2] = sind(lat);
}

// Krusinski-Pisa (B. Krusinski 2006): the great circle through the Ascendant and the
// zenith divided in 30 degrees from the Ascendant (downwards first, cusp 10 the zenith),
// each point taken to the ecliptic along its hour circle.
HouseCusps krusinski_houses(double armc, double obliquity, double lat) {
    const double asc = eastern_ascendant(armc, obliquity, lat);
    double a[3];
    double z[3];
    ascendant_and_zenith(asc, armc, obliquity, lat, a, z);
    HouseCusps c{};
    for (int i = 0; i < 6; ++i) {
        const double t = 30.0 * i;
        const double p[3] = {a[0] * cosd(t) - z[0] * sind(t), a[1] * cosd(t) - z[1] * sind(t),
                             a[2] * cosd(t) - z[2] * sind(t)};
        const double ra = wrap(atan2d(p[1], p[0]));
        c[static_cast<std::size_t>(i)] = on_hour_circle(ra, obliquity);
        c[static_cast<std::size_t>(i + 6)] = wrap(c[static_cast<std::size_t>(i)] + 180.0);
    }
    c[0] = asc;
    c[6] = wrap(asc + 180.0);
    return c;
}

// APC houses (L. Knegt; the Ascendant-parallel circle): cusp n on the parallel of the
// Ascendant's declination, its semi-arcs trisected from the Ascendant.
double apc_sector(int n, double ph, double e, double az) {
    double kv = 0.0;
    double dasc = 0.0;
    if (std::fabs(ph * kRadToDeg) <= 90.0 - kTiny) {
        kv = std::atan(std::tan(ph) * std::tan(e) * std::cos(az) /
                       (1.0 + std::tan(ph) * std::tan(e) * std::sin(az)));
        if (std::fabs(ph * kRadToDeg) < kTiny) {
            dasc = (90.0 - kTiny) * kDegToRad * (ph < 0.0 ? -1.0 : 1.0);
        } else {
            dasc = std::atan(std::sin(kv) / std::tan(ph));
        }
    }
    const bool below = n < 8;
    const int k = below ? n - 1 : n - 13;
    double a = below ? kv + az + kPi / 2.0 + k * (kPi / 2.0 - kv) / 3.0
                     : kv + az + kPi / 2.0 + k * (kPi / 2.0 + kv) / 3.0;
    a = wrap_radians_zero_at_full_turn(a);
    const double r = std::atan2(std::tan(dasc) * std::tan(ph) * std::sin(az) + std::sin(a),
                                std::cos(e) * (std::tan(dasc) * std::tan(ph) * std::cos(az) +
                                               std::cos(a)) +
                                    std::sin(e) * std::tan(ph) * std::sin(az - a));
    return wrap(r * kRadToDeg);
}

HouseCusps apc_houses(double armc, double obliquity, double lat) {
    HouseCusps c{};
    for (int i = 1; i <= 12; ++i) {
        c[static_cast<std::size_t>(i - 1)] =
            apc_sector(i, lat * kDegToRad, obliquity * kDegToRad, armc * kDegToRad);
    }
    const double mc = mc_from_armc(armc, obliquity);
    c[9] = mc;
    c[3] = wrap(mc + 180.0);
    if (std::fabs(lat) >= 90.0 - obliquity &&
        signed_difference(asc_from_armc(armc, obliquity, lat), mc) < 0.0) {
        for (double& v : c) {
            v = wrap(v + 180.0);
        }
    }
    return c;
}

// Savard-A (J. Savard's reading of "Albategnius" houses): circles through the north and
// south points dividing the prime vertical at the arcs whose sines, over sin(lat), are
// sin(2 lat / 3) and sin(lat / 3).
// The prime-vertical angles from the horizon of cusps 3 (xs1) and 2 (xs2).
void savard_a_arcs(double lat, double& xs1, double& xs2) {
    if (std::fabs(sind(lat)) < 1e-15) {
        xs1 = asind(2.0 / 3.0);
        xs2 = asind(1.0 / 3.0);
    } else {
        xs1 = asind(sind(2.0 * lat / 3.0) / sind(lat));
        xs2 = asind(sind(lat / 3.0) / sind(lat));
    }
}

HouseCusps savard_a_houses(double armc, double obliquity, double lat) {
    double xs1 = 0.0;
    double xs2 = 0.0;
    savard_a_arcs(lat, xs1, xs2);
    const double xh1 = atand(tand(xs1) / cosd(lat));
    const double xh2 = atand(tand(xs2) / cosd(lat));
    const double fh1 = asind(sind(lat) * sind(90.0 - xs1));
    const double fh2 = asind(sind(lat) * sind(90.0 - xs2));
    const double asc = asc_from_armc(armc, obliquity, lat);
    const double mc = mc_from_armc(armc, obliquity);
    return opposite_fill(asc, oblique_ascendant(armc + 90.0 + xh2, fh2, obliquity),
                         oblique_ascendant(armc + 90.0 + xh1, fh1, obliquity), mc,
                         oblique_ascendant(armc + 90.0 - xh1, fh1, obliquity),
                         oblique_ascendant(armc + 90.0 - xh2, fh2, obliquity));
}

// Offsets in right ascension of the Sunshine cusps from the meridian: the Sun's
// nocturnal and diurnal semi-arcs trisected. Returns false for a circumpolar Sun.
bool sunshine_offsets(double lat, double dec, double xh[13]) {
    const double arg = tand(dec) * tand(lat);
    double ad = 0.0;
    if (arg >= 1.0) {
        ad = 90.0 - kTiny;
    } else if (arg <= -1.0) {
        ad = -90.0 + kTiny;
    } else {
        ad = asind(arg);
    }
    const double nsa = 90.0 - ad;
    const double dsa = 90.0 + ad;
    xh[2] = -2.0 * nsa / 3.0;
    xh[3] = -nsa / 3.0;
    xh[5] = nsa / 3.0;
    xh[6] = 2.0 * nsa / 3.0;
    xh[8] = -2.0 * dsa / 3.0;
    xh[9] = -dsa / 3.0;
    xh[11] = dsa / 3.0;
    xh[12] = 2.0 * dsa / 3.0;
    return std::fabs(arg) < 1.0;
}

// Sunshine houses, A. Treindl's solution: the house circles through the north and south
// points cut the Sun's diurnal (nocturnal) arc into thirds.
void sunshine_treindl(double ramc, double lat, double ecl, double dec, HouseCusps& c) {
    double xh[13] = {};
    sunshine_offsets(lat, dec, xh);
    const double mcdec = atand(sind(ramc) * tand(ecl));
    const bool mc_under_horizon = std::fabs(lat - mcdec) > 90.0;
    for (int ih = 1; ih <= 12; ++ih) {
        if ((ih - 1) % 3 == 0) {
            continue;
        }
        const double xhs = 2.0 * asind(cosd(dec) * sind(xh[ih] / 2.0));
        const double alph = acosd(tand(dec) * tand(xhs / 2.0));
        double alpha2 = 0.0;
        double b = 0.0;
        if (ih > 7) {
            alpha2 = 180.0 - alph;
            b = 90.0 - lat + dec;
        } else {
            alpha2 = alph;
            b = 90.0 - lat - dec;
        }
        const double cc = acosd(cosd(xhs) * cosd(b) + sind(xhs) * sind(b) * cosd(alpha2));
        const double sinzd = sind(xhs) * sind(alpha2) / sind(cc);
        const double zd = asind(sinzd);
        const double rax = atand(cosd(lat) * tand(zd));
        double pole = asind(sinzd * sind(lat));
        double a = 0.0;
        if (ih <= 6) {
            pole = -pole;
            a = wrap(rax + ramc + 180.0);
        } else {
            a = wrap(ramc + rax);
        }
        double hc = oblique_ascendant(a, pole, ecl);
        if (mc_under_horizon) {
            hc = wrap(hc + 180.0);
        }
        c[static_cast<std::size_t>(ih - 1)] = hc;
    }
}

// Sunshine houses, B. Makransky's solution ("Primary Directions", 1988, ch. 11).
bool sunshine_makransky(double ramc, double lat, double ecl, double dec, HouseCusps& c) {
    double xh[13] = {};
    if (!sunshine_offsets(lat, dec, xh)) {
        return false;
    }
    const double sinlat = sind(lat);
    const double coslat = cosd(lat);
    const double tanlat = tand(lat);
    const double tandec = tand(dec);
    const double sinecl = sind(ecl);
    for (int ih = 1; ih <= 12; ++ih) {
        if ((ih - 1) % 3 == 0) {
            continue;
        }
        const double md = std::fabs(xh[ih]);
        double rah = ih <= 6 ? wrap(ramc + 180.0 + xh[ih]) : wrap(ramc + xh[ih]);
        if (lat < 0.0) {
            rah = wrap(180.0 + rah);
        }
        double zd = 0.0;
        if (md == 90.0) {
            zd = 90.0 - atand(sinlat * tandec);
        } else {
            const double a = md < 90.0 ? atand(coslat * tand(md)) : atand(tand(md - 90.0) / coslat);
            const double b = atand(tanlat * cosd(md));
            const double cc = ih <= 6 ? b + dec : b - dec;
            const double f = atand(sinlat * sind(md) * tand(cc));
            zd = a + f;
        }
        const double pole = asind(sind(zd) * sinlat);
        const double q = asind(tandec * tand(pole));
        const bool upper = ih <= 3 || ih >= 11;
        const double w = upper ? wrap(rah - q) : wrap(rah + q);
        double cu = 0.0;
        double r = 0.0;
        if (w == 90.0) {
            r = atand(sinecl * tand(pole));
            cu = upper ? 90.0 + r : 90.0 - r;
        } else if (w == 270.0) {
            r = atand(sinecl * tand(pole));
            cu = upper ? 270.0 - r : 270.0 + r;
        } else {
            const double m = atand(std::fabs(tand(pole) / cosd(w)));
            double z = 0.0;
            if (upper) {
                z = (w > 90.0 && w < 270.0) ? m - ecl : m + ecl;
            } else {
                z = (w > 90.0 && w < 270.0) ? m + ecl : m - ecl;
            }
            if (z == 90.0) {
                cu = w < 180.0 ? 90.0 : 270.0;
            } else {
                r = atand(std::fabs(cosd(m) * tand(w) / cosd(z)));
                if (w < 90.0) {
                    cu = r;
                } else if (w > 90.0 && w < 180.0) {
                    cu = 180.0 - r;
                } else if (w > 180.0 && w < 270.0) {
                    cu = 180.0 + r;
                } else {
                    cu = 360.0 - r;
                }
            }
            if (z > 90.0) {
                if (w < 90.0) {
                    cu = 180.0 - r;
                } else if (w > 90.0 && w < 180.0) {
                    cu = r;
                } else if (w > 180.0 && w < 270.0) {
                    cu = 360.0 - r;
                } else {
                    cu = 180.0 + r;
                }
            }
            if (lat < 0.0) {
                cu = wrap(cu + 180.0);
            }
        }
        c[static_cast<std::size_t>(ih - 1)] = cu;
    }
    return true;
}

// Placidian cusp by iterated pole heights: the ecliptic point at right ascension offset
// rectasc under the pole whose ascensional difference is k times the point's own.
double placidian_pole_cusp(double rectasc, double k, double tanfi, double obliquity) {
    const double sine = sind(obliquity);
    const double tane = tand(obliquity);
    const double a = asind(tanfi * tane);
    const double fh = atand(sind(a * k) / tane);
    double cusp = oblique_ascendant(rectasc, fh, obliquity);
    for (int i = 0; i < 200; ++i) {
        const double tant = tand(asind(sine * sind(cusp)));
        if (std::fabs(tant) < kTiny) {
            return wrap(rectasc);
        }
        const double f = atand(sind(asind(tanfi * tant) * k) / tant);
        const double next = oblique_ascendant(rectasc, f, obliquity);
        const double step = signed_difference(next, cusp);
        cusp = next;
        if (std::fabs(step) < 1e-12) {
            break;
        }
    }
    return cusp;
}

} // namespace

double oblique_ascendant(double oa, double pole, double obliquity) {
    if (std::fabs(90.0 - pole) < kTiny) {
        return 180.0;
    }
    if (std::fabs(90.0 + pole) < kTiny) {
        return 0.0;
    }
    const double x = wrap(oa);
    double v = wrap(atan2d(sind(x), cosd(obliquity) * cosd(x) - tand(pole) * sind(obliquity)));
    for (const double q : {90.0, 180.0, 270.0}) {
        if (std::fabs(v - q) < kTiny) {
            v = q;
        }
    }
    if (std::fabs(v - 360.0) < kTiny) {
        v = 0.0;
    }
    return v;
}

double ecliptic_declination(double lon, double blat, double obliquity) {
    return asind(sind(blat) * cosd(obliquity) + cosd(blat) * sind(obliquity) * sind(lon));
}

bool house_system_needs_sun(char system) { return system == 'I' || system == 'i'; }

bool more_house_cusps(double armc, double obliquity, double lat, char system, double sun_dec,
                      HouseCusps& out) {
    const double asc = eastern_ascendant(armc, obliquity, lat);
    const double mc = mc_from_armc(armc, obliquity);
    switch (system) {
    case 'F':
        out = carter_houses(armc, obliquity, lat);
        return true;
    case 'H':
        out = horizon_houses(armc, obliquity, lat);
        return true;
    case 'I':
    case 'i': {
        out = {};
        out[0] = asc;
        out[9] = mc;
        out[3] = wrap(mc + 180.0);
        out[6] = wrap(asc + 180.0);
        if (system == 'I') {
            sunshine_treindl(armc, lat, obliquity, sun_dec, out);
            return true;
        }
        return sunshine_makransky(armc, lat, obliquity, sun_dec, out);
    }
    case 'J':
        out = savard_a_houses(armc, obliquity, lat);
        return true;
    case 'L':
        out = pullen_delta_houses(asc, mc);
        return true;
    case 'N':
        for (std::size_t i = 0; i < 12; ++i) {
            out[i] = 30.0 * static_cast<double>(i);
        }
        return true;
    case 'Q':
        out = pullen_ratio_houses(asc, mc);
        return true;
    case 'S':
        out = sripati_houses(asc, mc);
        return true;
    case 'U':
        out = krusinski_houses(armc, obliquity, lat);
        return true;
    case 'Y':
        out = apc_houses(armc, obliquity, lat);
        return true;
    default:
        throw std::invalid_argument(std::string("Unsupported native house system: ") + system);
    }
}

SectorCusps gauquelin_sector_cusps(double armc, double obliquity, double lat) {
    if (!std::isfinite(armc) || !std::isfinite(obliquity) || !std::isfinite(lat)) {
        throw std::invalid_argument("house cusps need a finite armc, obliquity and latitude");
    }
    if (std::fabs(lat) >= 90.0 - obliquity) {
        throw std::domain_error("Gauquelin sectors are undefined above the polar circle: some "
                                "degrees never rise or set");
    }
    const double tanfi = tand(lat);
    SectorCusps c{};
    for (int ih = 2; ih <= 9; ++ih) {
        const int k = 10 - ih;
        const double v = placidian_pole_cusp(wrap(10.0 * k + armc), k / 9.0, tanfi, obliquity);
        c[static_cast<std::size_t>(ih - 1)] = v;
        c[static_cast<std::size_t>(ih + 17)] = wrap(v + 180.0);
    }
    for (int ih = 29; ih <= 36; ++ih) {
        const int k = ih - 28;
        const double v = placidian_pole_cusp(wrap(180.0 - 10.0 * k + armc), k / 9.0, tanfi,
                                             obliquity);
        c[static_cast<std::size_t>(ih - 1)] = v;
        c[static_cast<std::size_t>(ih - 19)] = wrap(v + 180.0);
    }
    const double asc = asc_from_armc(armc, obliquity, lat);
    const double mc = mc_from_armc(armc, obliquity);
    c[0] = asc;
    c[9] = mc;
    c[18] = wrap(asc + 180.0);
    c[27] = wrap(mc + 180.0);
    return c;
}

namespace {

// Ecliptic fraction between the twelve cusps (the cusps running either way round).
double position_between_cusps(double lon, const double* hc) {
    int i = 1;
    double d = 0.0;
    double c1 = 0.0;
    double c2 = 0.0;
    if (signed_difference(hc[5], hc[0]) > 0.0) {
        d = wrap(lon - hc[0]);
        for (i = 1; i <= 12; ++i) {
            c2 = i == 12 ? 360.0 : wrap(hc[i] - hc[0]);
            if (d < c2) {
                break;
            }
        }
        i = std::min(i, 12);
        c1 = wrap(hc[i - 1] - hc[0]);
    } else {
        d = wrap(hc[0] - lon);
        for (i = 1; i <= 12; ++i) {
            c2 = i == 12 ? 360.0 : wrap(hc[0] - hc[i]);
            if (d < c2) {
                break;
            }
        }
        i = std::min(i, 12);
        c1 = wrap(hc[0] - hc[i - 1]);
    }
    const double size = c2 - c1;
    return size == 0.0 ? static_cast<double>(i) : i + (d - c1) / size;
}

// Position on the diurnal arc of declination dsun of the point's Regiomontanus circle
// (APC with the Ascendant's declination, Sunshine with the Sun's).
double diurnal_arc_position(double lat, double de, double mdd, double dsun) {
    lat = std::clamp(lat, -90.0 + kMilliArcsec, 90.0 - kMilliArcsec);
    de = std::clamp(de, -90.0 + kTiny, 90.0 - kTiny);
    double a = tand(lat) * tand(de) + cosd(mdd);
    double xp = wrap(atand(-a / sind(mdd)));
    if (mdd < 0.0) {
        xp += 180.0;
    }
    xp = wrap(xp);
    const bool above = tand(de) * tand(lat) + cosd(mdd) >= 0.0;
    const double harmc = lat < 0.0 ? 90.0 + lat : 90.0 - lat;
    double darmc = wrap(xp - 270.0);
    bool western = false;
    if (darmc > 180.0) {
        western = true;
        darmc = 360.0 - darmc;
    }
    const double sinad = tand(dsun) * tand(lat);
    const double ad = sinad >= 1.0 ? 90.0 : (sinad <= -1.0 ? -90.0 : asind(sinad));
    const double sad = 90.0 + ad;
    const double san = 90.0 - ad;
    if (sad == 0.0 && above) {
        xp = 270.0;
    } else if (san == 0.0 && !above) {
        xp = 90.0;
    } else {
        double sa = sad;
        if (!above) {
            dsun = -dsun;
            sa = san;
            darmc = 180.0 - darmc;
            western = !western;
        }
        a = std::max(acosd(cosd(harmc) * cosd(darmc)), kTiny);
        const double sinpsi = std::clamp(sind(harmc) / sind(a), -1.0, 1.0);
        double y = sind(dsun) / sinpsi;
        y = y > 1.0 ? 90.0 - kTiny : (y < -1.0 ? -(90.0 - kTiny) : asind(y));
        double d = acosd(cosd(y) / cosd(dsun));
        if (dsun < 0.0) {
            d = -d;
        }
        if (lat < 0.0) {
            d = -d;
        }
        darmc += d;
        xp = western ? 270.0 - (darmc / sa) * 90.0 : 270.0 + (darmc / sa) * 90.0;
        if (!above) {
            xp = wrap(xp + 180.0);
        }
    }
    return wrap(xp + kMilliArcsec) / 30.0 + 1.0;
}

// Topocentric position line: bisection on the family of poles tan p = t tan(lat) at
// oblique ascensions ARMC + 90 t (t = 1 the horizon, t = 0 the meridian).
double topocentric_position(double armc, double lat, double ra, double de) {
    double fh = std::clamp(lat, -89.999, 89.999);
    double mdd = wrap(ra - armc);
    de = std::clamp(de, -90.0 + kTiny, 90.0 - kTiny);
    const double sinad = std::clamp(tand(de) * tand(fh), -1.0, 1.0);
    const bool above = sinad + cosd(mdd) >= 0.0;
    if (!above) {
        ra = wrap(ra + 180.0);
        de = -de;
        mdd = wrap(mdd + 180.0);
    }
    if (mdd > 180.0) {
        ra = wrap(armc - mdd);
    }
    const double tanfi = tand(fh);
    double ra0 = wrap(armc + 90.0);
    double xp1 = 1.0;
    double fac = 2.0;
    for (int n = 0; std::fabs(xp1) > 0.000001 && n < 1000; ++n) {
        if (xp1 > 0.0) {
            fh = atand(tand(fh) - tanfi / fac);
            ra0 -= 90.0 / fac;
        } else {
            fh = atand(tand(fh) + tanfi / fac);
            ra0 += 90.0 / fac;
        }
        double lon_out = 0.0;
        rotate_about_x(wrap(ra - ra0), de, 90.0 - fh, lon_out, xp1);
        fac *= 2.0;
    }
    double h = wrap(ra0 - armc);
    if (mdd > 180.0) {
        h = wrap(-h);
    }
    if (!above) {
        h = wrap(h + 180.0);
    }
    return wrap(h - 90.0) / 30.0 + 1.0;
}

// Koch position, or NaN where the point has no Koch position line.
double koch_position(double armc, double lat, double obliquity, double de, double mdd) {
    double adp = 0.0;
    if (90.0 - lat < de || -90.0 - lat > de) {
        adp = 90.0;
    } else if (lat - 90.0 > de || lat + 90.0 < de) {
        adp = -90.0;
    } else {
        adp = asind(tand(lat) * tand(de));
    }
    const double admc = asind(std::clamp(tand(obliquity) * tand(lat) * sind(armc), -1.0, 1.0));
    const double samc = 90.0 + admc;
    if (samc == 0.0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    double dfac = 0.0;
    double xp = 0.0;
    if (mdd >= 0.0) {
        dfac = (mdd - adp + admc) / samc;
        xp = wrap(wrap((dfac - 1.0) * 90.0) + kMilliArcsec);
    } else {
        dfac = (mdd + 180.0 + adp + admc) / samc;
        xp = wrap(wrap((dfac + 1.0) * 90.0) + kMilliArcsec);
    }
    if (dfac > 2.0 || dfac < 0.0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return xp / 30.0 + 1.0;
}

// Krusinski-Pisa position: where the point's hour circle meets the Ascendant-zenith
// circle, in 30-degree steps from the Ascendant.
double krusinski_position(double armc, double obliquity, double lat, double ra, double de) {
    const double asc = eastern_ascendant(armc, obliquity, lat);
    double a[3];
    double z[3];
    ascendant_and_zenith(asc, armc, obliquity, lat, a, z);
    // Pole of the reference circle and of the point's hour circle.
    const double k[3] = {a[1] * z[2] - a[2] * z[1], a[2] * z[0] - a[0] * z[2],
                         a[0] * z[1] - a[1] * z[0]};
    const double h[3] = {-sind(ra), cosd(ra), 0.0};
    double q[3] = {k[1] * h[2] - k[2] * h[1], k[2] * h[0] - k[0] * h[2],
                   k[0] * h[1] - k[1] * h[0]};
    // The intersection on the point's half of its hour circle (the right ascension of
    // the point, not the opposite one).
    if (q[0] * cosd(ra) + q[1] * sind(ra) < 0.0) {
        q[0] = -q[0];
        q[1] = -q[1];
        q[2] = -q[2];
    }
    (void)de;
    const double along_a = q[0] * a[0] + q[1] * a[1] + q[2] * a[2];
    const double along_nadir = -(q[0] * z[0] + q[1] * z[1] + q[2] * z[2]);
    const double t = wrap(atan2d(along_nadir, along_a));
    return wrap(t + kMilliArcsec) / 30.0 + 1.0;
}

} // namespace

double house_position(char system, double armc, double obliquity, double lat, double lon,
                      double blat, double sun_dec, const double* cusps) {
    double ra = 0.0;
    double de = 0.0;
    rotate_about_x(lon, blat, -obliquity, ra, de);
    double mdd = wrap(ra - armc);
    double mdn = wrap(mdd + 180.0);
    if (mdd >= 180.0) {
        mdd -= 360.0;
    }
    if (mdn >= 180.0) {
        mdn -= 360.0;
    }
    double hpos = 0.0;
    switch (system) {
    case 'N':
        hpos = wrap(lon) / 30.0 + 1.0;
        break;
    case 'E':
    case 'D':
    case 'V':
    case 'W': {
        const double asc = eastern_ascendant(armc, obliquity, lat);
        double xp = wrap(lon - asc);
        if (system == 'V') {
            xp = wrap(xp + 15.0);
        } else if (system == 'W') {
            xp = wrap(xp + std::fmod(asc, 30.0));
        } else if (system == 'D') {
            xp = wrap(lon - mc_from_armc(armc, obliquity) - 90.0);
        }
        hpos = wrap(xp + kMilliArcsec) / 30.0 + 1.0;
        break;
    }
    case 'O':
    case 'S': {
        const double asc = eastern_ascendant(armc, obliquity, lat);
        const double acmc = signed_difference(asc, mc_from_armc(armc, obliquity));
        double xp = wrap(wrap(lon - asc) + kMilliArcsec);
        hpos = 1.0;
        if (xp >= 180.0) {
            hpos = 7.0;
            xp -= 180.0;
        }
        hpos += xp < 180.0 - acmc ? xp * 3.0 / (180.0 - acmc)
                                  : 3.0 + (xp - 180.0 + acmc) * 3.0 / acmc;
        if (system == 'S') {
            hpos += 0.5;
            if (hpos >= 13.0) {
                hpos -= 12.0;
            }
        }
        break;
    }
    case 'B': {
        const double asc = eastern_ascendant(armc, obliquity, lat);
        const double dek = ecliptic_declination(asc, 0.0, obliquity);
        const double sda = acosd(-tand(lat) * tand(dek));
        const double sna = 180.0 - sda;
        double h = 0.0;
        if (mdd > 0.0) {
            h = mdd < sda ? mdd * 90.0 / sda : 90.0 + (mdd - sda) * 90.0 / sna;
        } else {
            h = mdd > -sna ? 360.0 + mdd * 90.0 / sna : 270.0 + (mdd + sna) * 90.0 / sda;
        }
        hpos = wrap(h - 90.0) / 30.0 + 1.0;
        break;
    }
    case 'X':
        hpos = wrap(mdd - 90.0) / 30.0 + 1.0;
        break;
    case 'F': {
        const double asc = eastern_ascendant(armc, obliquity, lat);
        hpos = wrap(ra - ecliptic_right_ascension(asc, obliquity)) / 30.0 + 1.0;
        break;
    }
    case 'M':
        hpos = wrap(mc_from_armc(lon, obliquity) - armc - 90.0) / 30.0 + 1.0;
        break;
    case 'K':
        hpos = koch_position(armc, lat, obliquity, de, mdd);
        if (std::isnan(hpos) && cusps != nullptr) {
            hpos = position_between_cusps(lon, cusps);
        }
        break;
    case 'C':
    case 'H': {
        double xl = 0.0;
        double xb = 0.0;
        rotate_about_x(wrap(mdd - 90.0), de, system == 'C' ? -lat : 90.0 - lat, xl, xb);
        hpos = wrap(xl + kMilliArcsec) / 30.0 + 1.0;
        break;
    }
    case 'J': {
        // Savard-A: the point's Campanus circle, its angle on the prime vertical from the
        // horizon placed between the prime-vertical angles of the cusps (0, xs2, xs1, 90
        // in the eastern quadrants below and above, the mirror image in the western ones).
        double xl = 0.0;
        double xb = 0.0;
        rotate_about_x(wrap(mdd - 90.0), de, -lat, xl, xb);
        const double theta = wrap(xl + kMilliArcsec);
        double xs1 = 0.0;
        double xs2 = 0.0;
        savard_a_arcs(lat, xs1, xs2);
        const double q = std::floor(theta / 90.0);
        const double r = theta - 90.0 * q;
        const bool even = static_cast<int>(q) % 2 == 0;
        const double pts[4] = {0.0, even ? xs2 : 90.0 - xs1, even ? xs1 : 90.0 - xs2, 90.0};
        int k = 0;
        while (k < 2 && r >= pts[k + 1]) {
            ++k;
        }
        hpos = 1.0 + 3.0 * q + k + (r - pts[k]) / (pts[k + 1] - pts[k]);
        break;
    }
    case 'U':
        hpos = krusinski_position(armc, obliquity, std::fabs(lat) < kTiny
                                                       ? (lat >= 0.0 ? kTiny : -kTiny)
                                                       : lat,
                                  ra, de);
        break;
    case 'R': {
        double xp = 0.0;
        if (std::fabs(mdd) < kTiny) {
            xp = 270.0;
        } else if (180.0 - std::fabs(mdd) < kTiny) {
            xp = 90.0;
        } else {
            const double la = std::clamp(lat, -90.0 + kTiny, 90.0 - kTiny);
            const double d = std::clamp(de, -90.0 + kTiny, 90.0 - kTiny);
            const double a = tand(la) * tand(d) + cosd(mdd);
            xp = wrap(atand(-a / sind(mdd)));
            if (mdd < 0.0) {
                xp += 180.0;
            }
            xp = wrap(wrap(xp) + kMilliArcsec);
        }
        hpos = xp / 30.0 + 1.0;
        break;
    }
    case 'I':
    case 'i':
        hpos = diurnal_arc_position(lat, de, mdd, sun_dec);
        break;
    case 'Y': {
        const double asc = asc_from_armc(armc, obliquity, lat);
        hpos = diurnal_arc_position(lat, de, mdd, ecliptic_declination(asc, 0.0, obliquity));
        break;
    }
    case 'T':
        hpos = topocentric_position(armc, lat, ra, de);
        break;
    case 'P':
    case 'G': {
        double xp = 0.0;
        if (90.0 - std::fabs(de) <= std::fabs(lat)) {
            xp = de * lat < 0.0 ? wrap(90.0 + mdn / 2.0) : wrap(270.0 + mdd / 2.0);
        } else {
            const double sinad = tand(de) * tand(lat);
            const double ad = asind(sinad);
            const bool above = sinad + cosd(mdd) >= 0.0;
            xp = above ? (mdd / (90.0 + ad) + 3.0) * 90.0 : (mdn / (90.0 - ad) + 1.0) * 90.0;
            xp = wrap(xp + kMilliArcsec);
        }
        if (system == 'G') {
            hpos = wrap(360.0 - xp) / 10.0 + 1.0;
        } else {
            hpos = xp / 30.0 + 1.0;
        }
        break;
    }
    default:
        if (cusps == nullptr) {
            throw std::invalid_argument(std::string("house position of system ") + system +
                                        " needs its cusps");
        }
        hpos = position_between_cusps(lon, cusps);
        break;
    }
    const double turn = system == 'G' ? 36.0 : 12.0;
    if (hpos >= turn + 1.0) {
        hpos -= turn;
    }
    return hpos;
}

void house_positions_of_points(char system, double armc, double obliquity, double lat,
                               double sun_dec, const double* cusps, const double* lon,
                               const double* blat, std::size_t n, double* dec, int* house,
                               double* pos) {
    for (std::size_t i = 0; i < n; ++i) {
        dec[i] = ecliptic_declination(lon[i], blat[i], obliquity);
        const double p = house_position(system, armc, obliquity, lat, lon[i], blat[i], sun_dec,
                                        cusps);
        pos[i] = p;
        house[i] = std::isfinite(p) ? static_cast<int>(std::floor(p)) : 0;
    }
}

} // namespace orrim::native
