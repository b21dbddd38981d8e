#include "visibility/heliacal_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "math/angles.hpp"
#include "math/constants.hpp"
#include "search/almanac.hpp"
#include "visibility/physical_visibility.hpp"

namespace orrim::native {

namespace {

constexpr double kMinimumAltitudeDeg = 0.5;
constexpr double kSiderealRateDegPerDay = 360.98564736629;

double gaussian(double x, double mu, double sigma) {
    const double u = (x - mu) / sigma;
    return std::exp(-0.5 * u * u);
}

// The target's V magnitude at jd_tt from its table.
double magnitude_at(const HeliacalTarget& t, double jd_tt) {
    const auto& x = t.magnitude_jd_tt;
    const auto& y = t.magnitude;
    if (x.size() == 1) {
        return y[0];
    }
    if (jd_tt <= x.front()) {
        return y.front();
    }
    if (jd_tt >= x.back()) {
        return y.back();
    }
    const auto it = std::upper_bound(x.begin(), x.end(), jd_tt);
    const auto i = static_cast<std::size_t>(it - x.begin());
    const double f = (jd_tt - x[i - 1]) / (x[i] - x[i - 1]);
    return y[i - 1] + f * (y[i] - y[i - 1]);
}

struct Local {
    double altitude;
    double hour_angle;
    double declination;
};

Local local_place(IEvaluator& body, bool light_time, IEvaluator& earth, const DeltaTTable& dt,
                  const FrameOfDateGrid& frames, const AlmanacSite& site, double jd_tt) {
    const TopocentricPlace p = topocentric_place(body, earth, light_time, dt, frames, site, jd_tt);
    return {p.altitude_deg, p.hour_angle_deg, p.declination_deg};
}

// The angle (degrees) between two directions given by hour angle and declination.
double separation(const Local& a, const Local& b) {
    const double d1 = a.declination * kDegToRad;
    const double d2 = b.declination * kDegToRad;
    const double dh = (a.hour_angle - b.hour_angle) * kDegToRad;
    const double c = std::sin(d1) * std::sin(d2) + std::cos(d1) * std::cos(d2) * std::cos(dh);
    return std::acos(std::clamp(c, -1.0, 1.0)) * kRadToDeg;
}

void require(bool ok, const char* message) {
    if (!ok) {
        throw std::invalid_argument(message);
    }
}

} // namespace

double scotopic_colour_shift(double b_minus_v) {
    // Bins of 10 nm from 440 to 690 nm; the source's magnitude relative to V is B - V at
    // 440 nm, 0 at 550 nm and 0 at 700 nm (flat through the red).
    std::vector<double> bins;
    std::vector<double> photopic;
    std::vector<double> scotopic;
    for (double w = 440.0; w < 700.0; w += 10.0) {
        bins.push_back(w);
        photopic.push_back(gaussian(w, 555.0, 42.0));
        scotopic.push_back(gaussian(w, 507.0, 40.0));
    }
    const std::vector<double> bands = {440.0, 550.0, 700.0};
    const ResolvedResponseWeights white =
        resolve_response_weights(bands, {0.0, 0.0, 0.0}, bins, 1.0, photopic, scotopic);
    const ResolvedResponseWeights source =
        resolve_response_weights(bands, {b_minus_v, 0.0, 0.0}, bins, 1.0, photopic, scotopic);
    return -2.5 * std::log10(source.scotopic_to_photopic_ratio / white.scotopic_to_photopic_ratio);
}

namespace {

// The site's model, formed once a search: its extinction coefficients and table, and
// the target's colour shift.
struct SiteModel {
    ExtinctionCoefficients k;
    PhysicalVisibilityDirectExtinctionKernel table;
    double colour;
};

SiteModel site_model(const HeliacalTarget& target, const Atmosphere& atmosphere) {
    const ExtinctionCoefficients k = extinction_coefficients(atmosphere);
    return {k, extinction_table(k), scotopic_colour_shift(target.b_minus_v)};
}

HeliacalMoment moment_of(const SiteModel& model, const HeliacalTarget& target, IEvaluator& sun,
                         IEvaluator& moon, IEvaluator& earth, const DeltaTTable& delta_t,
                         double lat_deg, double lon_deg, double height_m,
                         const Atmosphere& atmosphere, const Observer& observer,
                         double jd_ut_midnight, bool morning, bool moonlight,
                         bool first_sight = false) {
    const ExtinctionCoefficients& k = model.k;
    const PhysicalVisibilityDirectExtinctionKernel& table = model.table;
    const double colour = model.colour;
    const AlmanacSite site{lat_deg, lon_deg, height_m};
    const double noon_ut = jd_ut_midnight + 0.5;
    const double noon_tt = noon_ut + delta_t.seconds_at(noon_ut) / kSecondsPerDay;
    const FrameOfDateGrid frames(noon_tt - 0.6, noon_tt + 0.6);
    const Local sun_noon = local_place(sun, true, earth, delta_t, frames, site, noon_tt);
    const double transit = noon_tt - sun_noon.hour_angle / kSiderealRateDegPerDay;
    const double phi = lat_deg * kDegToRad;
    const double dec = sun_noon.declination * kDegToRad;
    // The instants of the samples: the Sun at -18 .. -1 degrees (NaN where it does not
    // reach the altitude that day).
    double instants[18];
    for (int j = 0; j < 18; ++j) {
        const double h = -18.0 + j;
        const double c = (std::sin(h * kDegToRad) - std::sin(phi) * std::sin(dec)) /
                         (std::cos(phi) * std::cos(dec));
        instants[j] = std::fabs(c) <= 1.0
                          ? transit + (morning ? -1.0 : 1.0) * std::acos(c) * kRadToDeg /
                                          kSiderealRateDegPerDay
                          : std::numeric_limits<double>::quiet_NaN();
    }
    // A target below the horizon at the first and the last sample, on the same side of
    // the meridian at both, stays below it in between (its altitude is monotonic in the
    // hour angle between two meridian passages): the day is unseen.
    int first = 0;
    int last = 17;
    while (first <= last && !std::isfinite(instants[first])) {
        ++first;
    }
    while (last >= first && !std::isfinite(instants[last])) {
        --last;
    }
    if (first > last) {
        return HeliacalMoment{};
    }
    const Local t_first = local_place(*target.evaluator, target.light_time, earth, delta_t,
                                      frames, site, instants[first]);
    const Local t_last = local_place(*target.evaluator, target.light_time, earth, delta_t,
                                     frames, site, instants[last]);
    if (t_first.altitude < kMinimumAltitudeDeg && t_last.altitude < kMinimumAltitudeDeg &&
        (t_first.hour_angle < 0.0) == (t_last.hour_angle < 0.0)) {
        return HeliacalMoment{};
    }
    HeliacalMoment best;
    best.limiting_magnitude = -1e9;
    double best_excess = -1e9;
    for (int j = first; j <= last; ++j) {
        const double jd_tt = instants[j];
        if (!std::isfinite(jd_tt)) {
            continue;
        }
        const Local t = j == first  ? t_first
                        : j == last ? t_last
                                    : local_place(*target.evaluator, target.light_time, earth,
                                                  delta_t, frames, site, jd_tt);
        if (t.altitude < kMinimumAltitudeDeg) {
            continue;
        }
        const Local s = local_place(sun, true, earth, delta_t, frames, site, jd_tt);
        SkyGeometry g;
        g.target_zenith_deg = 90.0 - t.altitude;
        g.sun_zenith_deg = 90.0 - s.altitude;
        if (moonlight) {
            const Local m = local_place(moon, true, earth, delta_t, frames, site, jd_tt);
            g.moon_zenith_deg = 90.0 - m.altitude;
            g.moon_distance_deg = separation(t, m);
            g.moon_phase_angle_deg = 180.0 - separation(m, s);
        }
        g.sun_distance_deg = separation(t, s);
        const BandValues b = sky_brightness_nl(k, atmosphere, g);
        const double limit = limiting_magnitude(b[2], observer);
        const DirectExtinctionRow e = extinction_from_table(table, t.altitude);
        const bool scotopic = b[2] <= 1500.0;
        const double mag = magnitude_at(target, jd_tt) + e.magnitude[2] + (scotopic ? colour : 0.0);
        const double excess = limit - mag;
        if (excess > best_excess) {
            best_excess = excess;
            best.seen = excess > 0.0;
            best.jd_tt = jd_tt;
            best.target_altitude = t.altitude;
            best.target_magnitude = mag;
            best.limiting_magnitude = limit;
            best.sun_altitude = s.altitude;
            if (first_sight && best.seen) {
                break; // whether the target is seen, not its best moment
            }
        }
    }
    if (best_excess == -1e9) {
        best = HeliacalMoment{};
    }
    return best;
}

} // namespace

HeliacalMoment heliacal_moment(const HeliacalTarget& target, IEvaluator& sun, IEvaluator& moon,
                               IEvaluator& earth, const DeltaTTable& delta_t, double lat_deg,
                               double lon_deg, double height_m, const Atmosphere& atmosphere,
                               const Observer& observer, double jd_ut_midnight, bool morning,
                               bool moonlight) {
    check_observer(observer);
    return moment_of(site_model(target, atmosphere), target, sun, moon, earth, delta_t, lat_deg,
                     lon_deg, height_m, atmosphere, observer, jd_ut_midnight, morning, moonlight);
}

HeliacalResult search_heliacal_phenomenon(const HeliacalTarget& target, IEvaluator& sun,
                                          IEvaluator& moon, IEvaluator& earth,
                                          const DeltaTTable& delta_t, double lat_deg,
                                          double lon_deg, double height_m,
                                          const Atmosphere& atmosphere, const Observer& observer,
                                          double jd_ut_start, int days, HeliacalPhenomenon kind,
                                          double max_elongation_deg, int min_unseen_days,
                                          bool moonlight) {
    require(days >= 1 && days <= 4000, "heliacal: days must be within [1, 4000]");
    require(min_unseen_days >= 1 && min_unseen_days <= 60,
            "heliacal: the days unseen must be within [1, 60]");
    require(std::isfinite(jd_ut_start), "heliacal: the start must be finite");
    require(lat_deg >= -90.0 && lat_deg <= 90.0, "heliacal: latitude must be within [-90, 90]");
    require(lon_deg >= -180.0 && lon_deg <= 180.0, "heliacal: longitude must be within [-180, 180]");
    require(height_m >= -500.0 && height_m <= 10000.0,
            "heliacal: height must be within [-500, 10000] m");
    require(target.evaluator != nullptr && !target.magnitude.empty() &&
                target.magnitude.size() == target.magnitude_jd_tt.size(),
            "heliacal: the magnitude table must have matching, non-empty rows");
    const SiteModel model = site_model(target, atmosphere);
    check_observer(observer);
    const bool morning = kind == kMorningFirst || kind == kMorningLast;
    const bool first = kind == kMorningFirst || kind == kEveningFirst;
    const double m0 =
        std::floor(jd_ut_start + 0.5 + lon_deg / 360.0) - 0.5 - lon_deg / 360.0;
    const AlmanacSite site{lat_deg, lon_deg, height_m};
    // Whether the target is seen on day i (days far from the Sun count as seen).
    auto seen = [&](int i, HeliacalMoment& moment) {
        const double midnight = m0 + i;
        if (max_elongation_deg < 180.0) {
            const double noon_tt =
                midnight + 0.5 + delta_t.seconds_at(midnight + 0.5) / kSecondsPerDay;
            const FrameOfDateGrid frames(noon_tt, noon_tt);
            const Local t = local_place(*target.evaluator, target.light_time, earth, delta_t,
                                        frames, site, noon_tt);
            const Local s = local_place(sun, true, earth, delta_t, frames, site, noon_tt);
            if (separation(t, s) > max_elongation_deg) {
                moment = HeliacalMoment{};
                return true;
            }
        }
        moment = moment_of(model, target, sun, moon, earth, delta_t, lat_deg, lon_deg, height_m,
                           atmosphere, observer, midnight, morning, moonlight, true);
        return moment.seen;
    };
    // The best moment of the day of a phenomenon, past its first sight.
    auto best_of = [&](int i) {
        return moment_of(model, target, sun, moon, earth, delta_t, lat_deg, lon_deg, height_m,
                         atmosphere, observer, m0 + i, morning, moonlight);
    };
    HeliacalResult r;
    HeliacalMoment moment;
    if (first) {
        // The first day seen after at least min_unseen days unseen.
        int unseen = 0;
        for (int i = -min_unseen_days; i < 0; ++i) {
            unseen = seen(i, moment) ? 0 : unseen + 1;
        }
        for (int i = 0; i < days; ++i) {
            if (seen(i, moment)) {
                if (unseen >= min_unseen_days && moment.jd_tt != 0.0) {
                    r.found = true;
                    r.day = i;
                    r.moment = best_of(i);
                    return r;
                }
                unseen = 0;
            } else {
                ++unseen;
            }
        }
        return r;
    }
    // The last day seen before at least min_unseen days unseen.
    int last_seen = -1;
    bool last_real = false;
    int unseen = 0;
    for (int i = 0; i < days + min_unseen_days; ++i) {
        if (seen(i, moment)) {
            last_seen = i;
            last_real = moment.jd_tt != 0.0;
            unseen = 0;
        } else if (last_seen >= 0 && ++unseen >= min_unseen_days) {
            if (last_real && last_seen < days) {
                r.found = true;
                r.day = last_seen;
                r.moment = best_of(last_seen);
                return r;
            }
            last_seen = -1;
        }
    }
    return r;
}

} // namespace orrim::native
