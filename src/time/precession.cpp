#include "time/precession.hpp"

#include <cmath>
#include <cstddef>

#include "math/angles.hpp"
#include "time/obliquity.hpp"
#include "time/sidereal.hpp"

namespace orrim::native {

namespace {

// Boundary of the IAU 2006 polynomial precession, in Julian centuries from J2000.
constexpr double kShortTermCenturies = 50.0;

// Obliquity of J2000 (84381.406") used by the long-term ecliptic pole.
constexpr double kSinEps0 = 0.397776969112606;
constexpr double kCosEps0 = 0.9174821430652418;

// Periodic terms of the long-term precession (arc seconds): period in centuries, then
// the cosine and sine amplitudes of the first and of the second quantity.
struct PeriodicTerm {
    double period;
    double first_cos;
    double first_sin;
    double second_cos;
    double second_sin;
};

// Ecliptic pole quantities P_A and Q_A. Vondrak, Capitaine & Wallace (2011), Table 1.
constexpr PeriodicTerm kEclipticTerms[] = {
    {708.15, -5486.751211, 667.666730, -684.661560, -5523.863691},
    {2309.00, -17.127623, -2354.886252, 2446.283880, -549.747450},
    {1620.00, -617.517403, -428.152441, 399.671049, -310.998056},
    {492.20, 413.442940, 376.202861, -356.652376, 421.535876},
    {1183.00, 78.614193, 184.778874, -186.387003, -36.776172},
    {622.00, -180.732815, 335.321713, -316.800070, -145.278396},
    {882.00, -87.676083, -185.138669, 198.296701, -34.744450},
    {547.00, 46.140315, -120.972830, 101.135679, 22.885731},
};

// Equator pole quantities X_A and Y_A. Vondrak, Capitaine & Wallace (2011), Table 2.
constexpr PeriodicTerm kEquatorTerms[] = {
    {256.75, -819.940624, 81491.287984, 75004.344875, 1558.515853},
    {708.15, -8444.676815, 787.163481, 624.033993, 7774.939698},
    {274.20, 2600.009459, 1251.296102, 1251.136893, -2219.534038},
    {241.45, 2755.175630, -1257.950837, -1102.212834, -2523.969396},
    {2309.00, -167.659835, -2966.799730, -2660.664980, 247.850422},
    {492.20, 871.855056, 639.744522, 699.291817, -846.485643},
    {396.10, 44.769698, 131.600209, 153.167220, -1393.124055},
    {288.90, -512.313065, -445.040117, -950.865637, 368.526116},
    {231.10, -819.415595, 584.522874, 499.754645, 749.045012},
    {1610.00, -538.071099, -89.756563, -145.188210, 444.704518},
    {620.00, -189.793622, 524.429630, 558.116553, 235.934465},
    {157.87, -402.922932, -13.549067, -23.923029, 374.049623},
    {220.30, 179.516345, -210.157124, -165.405086, -171.330180},
    {1200.00, -9.814756, -44.919798, 9.344131, -22.899655},
};

double centuries_since_j2000(double jd_tt) {
    return (jd_tt - kJ2000) / kDaysPerJulianCentury;
}

// IAU 2006 mean obliquity at jd_tt, radians.
double mean_obliquity_rad(double jd_tt) {
    return mean_obliquity_p03(jd_tt) * kDegToRad;
}

// Polynomial (c0 + c1 T + c2 T^2 + c3 T^3) plus the periodic terms, arc seconds; the
// flag picks the first or the second quantity of each term.
template <std::size_t N>
double long_term_quantity(const PeriodicTerm (&terms)[N], bool second, const double (&poly)[4],
                          double t) {
    double sum = 0.0;
    const double w = kTwoPi * t;
    for (const PeriodicTerm& term : terms) {
        const double a = w / term.period;
        sum += second ? term.second_cos * std::cos(a) + term.second_sin * std::sin(a)
                      : term.first_cos * std::cos(a) + term.first_sin * std::sin(a);
    }
    return sum + poly[0] + t * (poly[1] + t * (poly[2] + t * poly[3]));
}

// IAU 2006 precession with bias from the Fukushima-Williams angles:
// PB = R1(-epsA) R3(-psi_bar) R1(phi_bar) R3(gamma_bar).
Mat3 short_term_bias_precession(double t, double eps_a) {
    const double gamma_bar =
        -0.052928 +
        t * (10.556378 + t * (0.4932044 + t * (-3.1238e-4 + t * (-2.788e-6 + t * 2.6e-8))));
    const double phi_bar =
        84381.412819 +
        t * (-46.811016 + t * (0.0511268 + t * (5.3289e-4 + t * (-4.4e-7 + t * (-1.76e-8)))));
    const double psi_bar =
        -0.041775 +
        t * (5038.481484 + t * (1.5584175 + t * (-1.8522e-4 + t * (-2.6452e-5 + t * (-1.48e-8)))));
    return Mat3::rot_x(-eps_a) * Mat3::rot_z(-psi_bar * kArcsecToRad) *
           Mat3::rot_x(phi_bar * kArcsecToRad) * Mat3::rot_z(gamma_bar * kArcsecToRad);
}

// Long-term precession: the ecliptic pole from (P_A, Q_A), the equator pole from
// (X_A, Y_A); rows equinox, pole x equinox, pole; then the first-order frame bias.
Mat3 long_term_bias_precession(double t) {
    static constexpr double kP[4] = {5851.607687, -0.1189, -2.8913e-4, 1.01e-7};
    static constexpr double kQ[4] = {-1600.8863, 1.1689818, -2e-7, -4.37e-7};
    static constexpr double kX[4] = {5453.282155, 0.4252841, -3.7173e-4, -1.52e-7};
    static constexpr double kY[4] = {-73750.93035, -0.7675452, -1.8725e-4, 2.31e-7};

    const double p = long_term_quantity(kEclipticTerms, false, kP, t) * kArcsecToRad;
    const double q = long_term_quantity(kEclipticTerms, true, kQ, t) * kArcsecToRad;
    const double zz = 1.0 - p * p - q * q;
    const double z = zz < 0.0 ? 0.0 : std::sqrt(zz);
    const Vec3 ecliptic_pole{p, -q * kCosEps0 - z * kSinEps0, -q * kSinEps0 + z * kCosEps0};

    const double x = long_term_quantity(kEquatorTerms, false, kX, t) * kArcsecToRad;
    const double y = long_term_quantity(kEquatorTerms, true, kY, t) * kArcsecToRad;
    const double ww = 1.0 - x * x - y * y;
    const Vec3 equator_pole{x, y, ww < 0.0 ? 0.0 : std::sqrt(ww)};

    const Vec3 node = cross(equator_pole, ecliptic_pole);
    const Vec3 equinox = node / node.norm();
    const Vec3 middle = cross(equator_pole, equinox);
    const Vec3 rows[3] = {equinox, middle, equator_pole};

    Mat3 pb;
    for (int i = 0; i < 3; ++i) {
        const Vec3& r = rows[i];
        pb(i, 0) = r.x + kFrameBiasDAlpha * r.y - kFrameBiasXi * r.z;
        pb(i, 1) = -kFrameBiasDAlpha * r.x + r.y - kFrameBiasEta * r.z;
        pb(i, 2) = kFrameBiasXi * r.x + kFrameBiasEta * r.y + r.z;
    }
    return pb;
}

} // namespace

Mat3 bias_precession_matrix(double jd_tt) {
    const double t = centuries_since_j2000(jd_tt);
    if (std::fabs(t) <= kShortTermCenturies) {
        return short_term_bias_precession(t, mean_obliquity_rad(jd_tt));
    }
    return long_term_bias_precession(t);
}

Mat3 nutation_matrix(double jd_tt, double dpsi, double deps) {
    const double eps_a = mean_obliquity_rad(jd_tt);
    return Mat3::rot_x(-(eps_a + deps)) * Mat3::rot_z(-dpsi) * Mat3::rot_x(eps_a);
}

Vec3 true_equator_of_date(const Vec3& v, double jd_tt, double dpsi, double deps) {
    return nutation_matrix(jd_tt, dpsi, deps) * (bias_precession_matrix(jd_tt) * v);
}

// lambda = atan2(cos(eps) w_y + sin(eps) w_z, w_x) with w = N PB v, eps = epsA + deps.
double true_ecliptic_longitude(const Vec3& v, double dpsi, double deps, double jd_tt) {
    const Vec3 w = true_equator_of_date(v, jd_tt, dpsi, deps);
    const double eps = mean_obliquity_rad(jd_tt) + deps;
    return std::atan2(std::cos(eps) * w.y + std::sin(eps) * w.z, w.x) * kRadToDeg;
}

} // namespace orrim::native
