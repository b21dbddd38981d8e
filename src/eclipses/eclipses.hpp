// Solar and lunar eclipses as catalogues give them: every solar eclipse whose penumbra
// touches the Earth's ellipsoid with its kind, greatest eclipse, magnitude, gamma and
// central duration; the local circumstances of a solar eclipse at a site on the
// rotating Earth; lunar eclipses with their kind, magnitudes and six contacts.
//
// Positions. The Sun, the Moon and the Earth come from barycentric evaluators (km,
// km/day, TDB Julian dates; TDB from TT by tt_to_tdb_jd). The Sun and the Moon are
// apparent geocentric places: light time iterated (three passes) and relativistic
// annual aberration with the Earth's barycentric velocity; light deflection, diurnal
// aberration and refraction are ignored. Vectors stay on the GCRS axes; the Earth's
// pole and the true equinox come from frame_of_date (IAU 2006/2000A) at the eclipse,
// and its rotation from the Greenwich apparent sidereal time at UT1 = TT - Delta T,
// Delta T from a host-supplied DeltaTTable. Polar motion is ignored.
//
// Bodies. Sun radius 696000 km; the Moon's radius is chosen per engine: one radius for
// the exterior quantities (penumbral radius l1, first and fourth contacts, magnitudes of
// partial phases) and one for the interior ones (umbral radius l2, second and third
// contacts, the kind, central magnitudes and durations). NASA's eclipse canon takes
// k1 = 0.2725076 and k2 = 0.272281 equatorial Earth radii (F. Espenak, J. Meeus, Five
// Millennium Canon of Solar Eclipses, NASA TP-2006-214141, sect. 1.4: k2 stands for the
// mean of the limb's valleys); the IAU's single k = 0.2725076 is the default of the
// engine. Earth: the WGS-84 ellipsoid
// (a = 6378.137 km, f = 1/298.257223563), sites at geodetic latitude, longitude and
// height above it.
//
// Solar geometry (Besselian elements; Explanatory Supplement to the Astronomical
// Almanac, 3rd ed., 2013, ch. 11; Meeus, Elements of Solar Eclipses 1951-2200, 1989).
// The fundamental plane passes through the Earth's centre perpendicular to the shadow
// axis, the line from the apparent Sun through the apparent Moon. With D the Sun-Moon
// distance, sin f1 = (R_sun + k) / D and sin f2 = (R_sun - k) / D; z is the Moon's
// height above the plane, l1 = z tan f1 + k sec f1 and l2 = z tan f2 - k sec f2 are the
// penumbral and umbral radii in the plane (l2 < 0: the umbra reaches the plane), and at
// height zeta above it L1 = l1 - zeta tan f1, L2 = l2 - zeta tan f2. Gamma is the
// distance of the axis from the Earth's centre in equatorial radii, positive when the
// axis passes north of the centre. The ellipsoid is handled exactly by scaling its polar
// axis to the equatorial radius (lines stay lines).
#pragma once

#include <array>
#include <limits>
#include <utility>
#include <vector>

#include "evaluators/composite_evaluators.hpp"
#include "math/vec3.hpp"
#include "time/delta_t_table.hpp"

namespace orrim::native {

// Radii of the eclipse geometry, km.
inline constexpr double kEclipseSunRadiusKm = 696000.0;
inline constexpr double kEclipseMoonRadiusKm = 0.2725076 * 6378.137;
// NASA's interior (umbral) lunar radius, k2 = 0.272281 equatorial Earth radii.
inline constexpr double kEclipseMoonUmbralRadiusKm = 0.272281 * 6378.137;
// The horizon of the local circumstances: the Sun is up while its lower limb is above
// the horizon with refraction at this pressure and temperature, the Moon while its
// centre is.
inline constexpr double kHorizonPressureMbar = 1013.25;
inline constexpr double kHorizonTemperatureC = 0.0;
// Enlargement of the Moon's parallax for the Earth's atmosphere in the shadow radii of
// lunar eclipses (Danjon's rule as the module has always applied it):
// penumbra 1.01 pi_moon + pi_sun + s_sun, umbra 1.01 pi_moon + pi_sun - s_sun.
inline constexpr double kLunarShadowParallaxFactor = 1.01;

// Kinds of eclipse.
enum class SolarEclipseKind : int { partial = 0, annular = 1, total = 2, hybrid = 3 };
enum class LunarEclipseKind : int { penumbral = 0, partial = 1, total = 2 };

// Saros series of an eclipse and its member number (1 for the series' first eclipse).
struct SarosMember {
    int series = 0;
    int member = 0;
};

// Saros series and member of the eclipse at lunation k (new moons counted from the one of
// 2000 January 6, k = 0; a lunar eclipse at the full moon k + 1/2). Two eclipses share a
// series when they are a multiple of 223 lunations apart, and consecutive series are one
// inex (358 lunations) apart (G. van den Bergh, Periodicity and Variation of Solar (and
// Lunar) Eclipses, 1955, the numbering of NASA's canons): the series follows from the
// decomposition k - k_ref = 223 m + 358 i against 2024 April 8 (solar series 139) and
// 2025 March 14 (lunar series 123), i taken within 111 of the reference. The member is one
// more than the number of eclipses before it in the series, each earlier syzygy 223
// lunations back tested with Meeus' eclipse criteria (Astronomical Algorithms, 2nd ed.,
// ch. 54: |gamma| < 1.5433 + u for the Sun, a positive penumbral magnitude for the Moon),
// so that series reaching outside an ephemeris' span are counted as well.
SarosMember saros_of(long long k, bool lunar);

// Apparent geocentric Sun and Moon (km, GCRS axes).
struct ApparentSunMoon {
    Vec3 sun;
    Vec3 moon;
};

// One solar eclipse of the Earth.
struct SolarEclipse {
    SolarEclipseKind kind = SolarEclipseKind::partial;
    bool central = false;     // the shadow axis meets the ellipsoid at greatest eclipse
    double jd_tt = 0.0;       // greatest eclipse: minimum distance of the axis from the
                              // Earth's centre, TT Julian date
    double jd_ut1 = 0.0;      // the same instant in UT1
    double lat_deg = 0.0;     // place of greatest eclipse: where the axis meets the
    double lon_deg = 0.0;     // ellipsoid, or the surface point nearest the axis
    double magnitude = 0.0;   // (L1 - d) / (L1 + L2) at that place, d its distance from
                              // the axis (the ratio of diameters on the central line)
    double gamma = 0.0;       // signed axis distance from the centre, equatorial radii
    double central_duration_s = std::numeric_limits<double>::quiet_NaN(); // totality or
                              // annularity at the place of greatest eclipse (central only)
    double sun_altitude_deg = 0.0; // geometric altitude of the Sun at that place
    SarosMember saros;
};

// The circumstances of a solar eclipse at one site. Contacts are TT Julian dates (NaN
// when absent); the altitudes are geometric altitudes of the Sun's centre (degrees, no
// refraction) at c1, c2, c3, c4 and maximum (NaN with their contact).
struct LocalSolarEclipse {
    bool eclipsed = false;    // the site enters the penumbra
    int local_kind = 0;       // 0 none, 1 partial, 2 annular, 3 total
    std::array<double, 4> contacts{};
    double maximum = std::numeric_limits<double>::quiet_NaN();
    double magnitude = 0.0;   // fraction of the Sun's diameter covered at maximum,
                              // (s_sun + s_moon - d) / (2 s_sun) with the topocentric
                              // semi-diameters and separation d (above 1 in totality)
    double diameter_ratio = 0.0; // s_moon / s_sun at maximum (0 without eclipse)
    double obscuration = 0.0; // fraction of the Sun's disk area covered at maximum
    std::array<double, 5> sun_altitude_deg{};
    bool seen = false;        // the Sun is up (lower limb above the refracted horizon) at
                              // some moment between c1 and c4
    // What can be watched. seen_at: the Sun is up at c1, c2, c3, c4 and the maximum
    // (false where the contact is absent). sunrise, sunset: the first rising and setting
    // of the lower limb strictly between c1 and c4 (NaN when none). visible_start,
    // visible_end: the first and last moments of the eclipse with the Sun up; the visible
    // maximum is the maximum when it is seen, else the moment of the visible part nearest
    // it in phase (a sunrise or sunset), with its magnitude and obscuration. All NaN (0
    // for the magnitude and obscuration) when nothing is seen.
    std::array<bool, 5> seen_at{};
    double sunrise = std::numeric_limits<double>::quiet_NaN();
    double sunset = std::numeric_limits<double>::quiet_NaN();
    double visible_start = std::numeric_limits<double>::quiet_NaN();
    double visible_end = std::numeric_limits<double>::quiet_NaN();
    double visible_maximum = std::numeric_limits<double>::quiet_NaN();
    double visible_magnitude = 0.0;
    double visible_obscuration = 0.0;
};

// A lunar eclipse at one site: the Moon's topocentric geometric altitude of its centre
// (degrees, no refraction) at p1, u1, u2, u3, u4, p4 and greatest eclipse (NaN where the
// contact is NaN) and whether the Moon is up then (its centre above the refracted
// horizon; false where absent).
struct LocalLunarEclipse {
    std::array<double, 7> moon_altitude_deg{};
    std::array<bool, 7> seen_at{};
};

// One lunar eclipse. Contacts are TT Julian dates, NaN when absent.
struct LunarEclipse {
    LunarEclipseKind kind = LunarEclipseKind::penumbral;
    double jd_tt = 0.0;            // greatest eclipse: least distance of the Moon's
                                   // centre from the shadow axis
    double umbral_magnitude = 0.0; // (rho_umbra + s_moon - d) / (2 s_moon); < 0 outside
    double penumbral_magnitude = 0.0;
    double gamma = 0.0;            // least distance of the Moon's centre from the axis,
                                   // equatorial Earth radii, positive north
    std::array<double, 6> contacts{}; // p1, u1, u2, u3, u4, p4
    SarosMember saros;
};

// Besselian elements of a solar eclipse as polynomials in t = (TT - t0) hours, t0 the
// whole TT hour nearest greatest eclipse: a = a[0] + a[1] t + a[2] t^2 + a[3] t^3.
// x, y: the shadow axis on the fundamental plane (equatorial Earth radii; x towards the
// east, y north, on the true equator of date); d: declination of the axis's direction
// (Moon to Sun) and mu: its ephemeris Greenwich hour angle (apparent sidereal time taken
// at UT = TT, less its right ascension), degrees; l1, l2: radii of the penumbra and umbra
// on the plane (Earth radii, l2 < 0 for an umbra reaching it); tan f1, tan f2 at t0.
// Least-squares
// fits to the exact values at t0 - 3 h ... t0 + 3 h hourly: cubics for x and y,
// quadratics for d, l1 and l2, a line for mu (its higher coefficients 0), the shape of
// NASA's published elements (Explanatory Supplement to the Astronomical Almanac, 3rd ed.,
// 2013, sect. 11.2; F. Espenak, J. Meeus, NASA TP-2006-214141, sect. 1.3).
struct BesselianElements {
    double t0_tt = 0.0;      // TT Julian date of the reference hour
    double delta_t_s = 0.0;  // TT - UT1 at t0, seconds
    std::array<double, 4> x{};
    std::array<double, 4> y{};
    std::array<double, 4> d{};
    std::array<double, 4> mu{};
    std::array<double, 4> l1{};
    std::array<double, 4> l2{};
    double tan_f1 = 0.0;
    double tan_f2 = 0.0;
};

// Besselian quantities at one instant (the values the polynomials are fitted to).
struct BesselianInstant {
    double x, y, d, mu, l1, l2, tan_f1, tan_f2;
};

// The ground path of a solar eclipse, sampled at a fixed step of TT. Points carry their
// TT Julian date and geodetic latitude and longitude (degrees, east positive).
//   central: where the shadow axis meets the ellipsoid, with the central duration there
//     (seconds, the interior lunar radius; NaN where the phase does not close within 13
//     minutes) and the path's width (km: the chord between the northern and southern
//     limit points of the same instant; NaN where one is missing);
//   umbral_north, umbral_south, penumbral_north, penumbral_south: the limits, the points
//     that the umbral (antumbral) or penumbral cone's edge just reaches at that instant
//     of closest approach: in the fundamental plane the observer, turning with the Earth,
//     lies on the shadow's edge where the shadow's motion relative to it is tangent to
//     the edge (Meeus, Elements of Solar Eclipses 1951-2200, 1989, ch. on the limits;
//     Explanatory Supplement 3rd ed., sect. 11.4), solved by fixed-point iteration on the
//     observer's height above the plane and velocity. The shadow moves eastwards across
//     the plane, so "north" is the side left of its motion.
struct PathPoint {
    double jd_tt = 0.0;
    double lat_deg = 0.0;
    double lon_deg = 0.0;
};

struct EclipsePath {
    std::vector<PathPoint> central;
    std::vector<double> central_duration_s;
    std::vector<double> width_km;
    std::vector<PathPoint> umbral_north;
    std::vector<PathPoint> umbral_south;
    std::vector<PathPoint> penumbral_north;
    std::vector<PathPoint> penumbral_south;
    // The curves of the eclipse at sunrise and sunset: where the penumbra's edge crosses
    // the Earth's limb seen from the Sun (the Sun's centre on the geometric horizon), the
    // first or last contact happening at sunrise (west limb) or sunset (east limb). Each
    // closed loop is given as one sequence: the branch of the smaller position angle on
    // the limb forward in time, then the other backwards.
    std::vector<PathPoint> sunrise;
    std::vector<PathPoint> sunset;
};

class EclipseEngine {
  public:
    // sun, moon, earth: barycentric evaluators (TDB); delta_t: TT - UT1.
    // Throws std::invalid_argument "eclipse engine requires Sun, Moon and Earth evaluators".
    // moon_radius_outer_km, moon_radius_inner_km: the exterior and interior lunar radii;
    // Throws std::invalid_argument "eclipse lunar radii must be finite and positive".
    EclipseEngine(EvaluatorPtr sun, EvaluatorPtr moon, EvaluatorPtr earth, DeltaTTable delta_t,
                  double moon_radius_outer_km = kEclipseMoonRadiusKm,
                  double moon_radius_inner_km = kEclipseMoonRadiusKm);

    // Apparent geocentric Sun and Moon at a TT Julian date.
    ApparentSunMoon apparent(double jd_tt) const;

    // Solar eclipses whose greatest eclipse falls in [jd_tt_start, jd_tt_end), in order.
    // The evaluators are read within 3.7 days of the bounds. Throws
    // std::invalid_argument "eclipse search bounds must be finite"; an empty or reversed
    // span gives no eclipses. Evaluator errors (outside the kernel) propagate.
    std::vector<SolarEclipse> solar_eclipses(double jd_tt_start, double jd_tt_end) const;

    // Local circumstances at a site of the solar eclipse whose greatest eclipse is near
    // jd_tt (within a few hours): lat_deg in [-90, 90], lon_deg finite (east positive),
    // height_m finite (metres above the ellipsoid). Throws std::invalid_argument
    // "site latitude must be within [-90, 90] degrees", "site longitude must be finite",
    // "site height must be finite", "eclipse epoch must be finite".
    LocalSolarEclipse local_solar(double jd_tt, double lat_deg, double lon_deg,
                                  double height_m) const;

    // Lunar eclipses whose greatest eclipse falls in [jd_tt_start, jd_tt_end), in order.
    // Errors as solar_eclipses.
    std::vector<LunarEclipse> lunar_eclipses(double jd_tt_start, double jd_tt_end) const;

    // The Moon at a site during a lunar eclipse: contacts p1, u1, u2, u3, u4, p4 and the
    // greatest eclipse (TT Julian dates, NaN for absent ones); site as local_solar.
    // Throws the site errors of local_solar and "eclipse epoch must be finite" when the
    // greatest eclipse is not finite.
    LocalLunarEclipse local_lunar(const std::array<double, 7>& epochs_tt, double lat_deg,
                                  double lon_deg, double height_m) const;

    // Besselian elements of the solar eclipse whose greatest eclipse is jd_tt_greatest (TT),
    // and the exact quantities at one TT instant. Throw std::invalid_argument "eclipse
    // epoch must be finite".
    BesselianElements besselian_elements(double jd_tt_greatest) const;
    BesselianInstant besselian_at(double jd_tt) const;

    // The ground path of the solar eclipse with greatest eclipse jd_tt_greatest, sampled
    // every step_minutes of TT (finite, in [0.1, 60]) over greatest eclipse +- 0.3 day.
    // Throws std::invalid_argument "eclipse epoch must be finite", "path step must be
    // within [0.1, 60] minutes".
    EclipsePath path(double jd_tt_greatest, double step_minutes) const;

    // Besselian elements and path of each eclipse of a list (greatest eclipse, TT), on
    // OpenMP threads (threads 0: OpenMP's default; 1: the calling thread); the error of
    // the first failing eclipse is raised with "record <i>: " before its message.
    std::vector<std::pair<BesselianElements, EclipsePath>> elements_and_paths(
        const std::vector<double>& jd_tt_greatest, double step_minutes, int threads) const;

    // Geocentric latitude and longitude (degrees, east positive) of the points below the
    // apparent Sun and Moon at a TT instant: sun_lat, sun_lon, moon_lat, moon_lon.
    // Throws std::invalid_argument "eclipse epoch must be finite".
    std::array<double, 4> sub_points(double jd_tt) const;

    double ut1_from_tt(double jd_tt) const { return delta_t_.ut1_from_tt(jd_tt); }
    double moon_radius_outer_km() const { return r_outer_; }
    double moon_radius_inner_km() const { return r_inner_; }

  private:
    EvaluatorPtr sun_;
    EvaluatorPtr moon_;
    EvaluatorPtr earth_;
    DeltaTTable delta_t_;
    double r_outer_;
    double r_inner_;
};

} // namespace orrim::native
