#include "visibility/heliacal.hpp"

#include <cmath>
#include <optional>
#include <stdexcept>

#include "math/angles.hpp"
#include "math/vec3.hpp"
#include "time/aberration.hpp"
#include "time/precession.hpp"
#include "visibility/altitude.hpp"

namespace orrim::native {

namespace {

// Geometric altitude (degrees) above which a star counts as seen: the apparent horizon
// (34 arcminutes of refraction at the horizon).
constexpr double kVisibilityAltitude = -0.5667;

// Site and options shared by every day of one search.
struct SearchSite {
    IEvaluator& star;
    IEvaluator& sun;
    IEvaluator* earth;
    NutationEpochCache* nutation_cache;
    double jd_start;
    double lat_deg;
    double lon_deg;
    double arcus_visionis_deg;
    double delta_t;
    double delta_t_rate;
    double first_midnight; // M0, local mean midnight of the start date as a UT date
};

// Local day i of the search: midnight, noon (UT Julian dates) and its Delta T (seconds).
struct SearchDay {
    double midnight;
    double noon;
    double delta_t;
};

SearchDay search_day(const SearchSite& site, int i) {
    SearchDay day;
    day.midnight = site.first_midnight + i;
    day.noon = day.midnight + 0.5;
    day.delta_t = site.delta_t + site.delta_t_rate * (day.noon - site.jd_start);
    return day;
}

// Outcome of the morning test of one day.
struct Morning {
    bool usable = false; // the Sun reaches -arcus visionis in the morning half-day
    double jd_ut = 0.0;  // that instant
    double star_altitude = 0.0;
    bool seen = false;
};

Morning morning_test(const SearchSite& site, const SearchDay& day) {
    Morning out;
    const std::optional<double> t =
        find_sun_at_alt(site.sun, day.midnight, site.lat_deg, site.lon_deg,
                        -site.arcus_visionis_deg, true, day.delta_t, site.earth);
    if (!t) {
        return out;
    }
    out.usable = true;
    out.jd_ut = *t;
    out.star_altitude = topocentric_altitude(site.star, false, nullptr, *t, site.lat_deg,
                                             site.lon_deg, 0.0, 0.0, day.delta_t);
    out.seen = out.star_altitude > kVisibilityAltitude;
    return out;
}

double day_elongation(const SearchSite& site, const SearchDay& day) {
    return heliacal_signed_elongation(site.star, site.sun, day.noon, day.delta_t, site.earth,
                                      site.nutation_cache);
}

void require_finite_day_epoch(const SearchDay& day) {
    if (!std::isfinite(day.noon + day.delta_t / kSecondsPerDay)) {
        throw std::invalid_argument("native evaluator epoch must be finite");
    }
}

void validate_common(double jd_start, double lat_deg, double lon_deg, double arcus_visionis_deg,
                     int search_days) {
    if (!std::isfinite(jd_start)) {
        throw std::invalid_argument("jd_start must be finite");
    }
    if (!(std::isfinite(lat_deg) && lat_deg >= -90.0 && lat_deg <= 90.0)) {
        throw std::invalid_argument("latitude must be finite and in [-90, 90]");
    }
    if (!(std::isfinite(lon_deg) && lon_deg >= -180.0 && lon_deg <= 180.0)) {
        throw std::invalid_argument("longitude must be finite and in [-180, 180]");
    }
    if (!(std::isfinite(arcus_visionis_deg) && arcus_visionis_deg > 0.0)) {
        throw std::invalid_argument("arcus_visionis must be positive and finite");
    }
    if (search_days < 1) {
        throw std::invalid_argument("search_days must be positive");
    }
}

// Local mean midnight (UT Julian date) starting the local day of jd for longitude lon.
double local_midnight(double jd, double lon_deg) {
    const double shift = lon_deg / 360.0;
    return std::floor(jd + 0.5 + shift) - 0.5 - shift;
}

HeliacalEvent not_found(const char* kind) {
    HeliacalEvent event;
    event.event_kind = kind;
    return event;
}

HeliacalEvent found(const char* kind, const SearchSite& site, const Morning& morning,
                    double elongation, int day_offset) {
    HeliacalEvent event;
    event.event_kind = kind;
    event.jd_ut = morning.jd_ut;
    event.is_found = true;
    event.arcus_visionis = site.arcus_visionis_deg;
    event.elongation = elongation;
    event.star_altitude = morning.star_altitude;
    event.day_offset = day_offset;
    return event;
}

// The search's site after the checks common to both searches (validate_common).
SearchSite search_site(IEvaluator& star, IEvaluator& sun, double jd_start, double lat_deg,
                       double lon_deg, double arcus_visionis_deg, int search_days, double delta_t,
                       IEvaluator* earth, double delta_t_rate_seconds_per_day,
                       NutationEpochCache* nutation_cache) {
    validate_common(jd_start, lat_deg, lon_deg, arcus_visionis_deg, search_days);
    return {star,
            sun,
            earth,
            nutation_cache,
            jd_start,
            lat_deg,
            lon_deg,
            arcus_visionis_deg,
            delta_t,
            delta_t_rate_seconds_per_day,
            local_midnight(jd_start, lon_deg)};
}

} // namespace

double heliacal_signed_elongation(IEvaluator& star, IEvaluator& sun, double jd_ut, double delta_t,
                                  IEvaluator* earth, NutationEpochCache* nutation_cache) {
    const double jd_tt = jd_ut + delta_t / kSecondsPerDay;
    const StateVector ss = star.evaluate_cached(jd_tt);
    const StateVector os = sun.evaluate_cached(jd_tt);
    const Vec3 s{ss[0], ss[1], ss[2]};
    Vec3 o{os[0], os[1], os[2]};
    if (earth != nullptr) {
        const StateVector es = earth->evaluate_cached(jd_tt);
        if (o.norm() > 1e-10) {
            o = apply_aberration_velocity(o, Vec3{es[3], es[4], es[5]});
        }
    }
    const auto [dpsi, deps] =
        nutation_cache != nullptr ? nutation_cache->get(jd_tt) : nutation(jd_tt);
    const double d = wrap_degrees_zero_at_full_turn(true_ecliptic_longitude(s, dpsi, deps, jd_tt) -
                                                    true_ecliptic_longitude(o, dpsi, deps, jd_tt));
    return d > 180.0 ? d - 360.0 : d;
}

HeliacalEvent search_heliacal_rising(IEvaluator& star, IEvaluator& sun, double jd_start,
                                     double lat_deg, double lon_deg, double arcus_visionis_deg,
                                     int search_days, double delta_t, IEvaluator* earth,
                                     double delta_t_rate_seconds_per_day,
                                     NutationEpochCache* nutation_cache) {
    constexpr const char* kKind = "heliacal_rising";
    const SearchSite site =
        search_site(star, sun, jd_start, lat_deg, lon_deg, arcus_visionis_deg, search_days, delta_t,
                    earth, delta_t_rate_seconds_per_day, nutation_cache);

    // A star already seen on the morning before the start has not risen heliacally on
    // the first visible day of the window.
    bool previous_visible = false;
    {
        const SearchDay day = search_day(site, -1);
        const double w = day_elongation(site, day);
        if (!(w >= 0.0)) {
            previous_visible = morning_test(site, day).seen;
        }
    }

    for (int i = 0; i < search_days; ++i) {
        const SearchDay day = search_day(site, i);
        require_finite_day_epoch(day);
        const double w = day_elongation(site, day);
        Morning morning;
        if (!(w >= 0.0)) {
            morning = morning_test(site, day);
        }
        if (!morning.seen) {
            previous_visible = false;
            continue;
        }
        if (previous_visible || morning.jd_ut < jd_start) {
            // Seen the morning before, or this morning's instant precedes the start:
            // not a first appearance within the window.
            previous_visible = true;
            continue;
        }
        return found(kKind, site, morning, w, i);
    }
    return not_found(kKind);
}

HeliacalEvent search_heliacal_setting(IEvaluator& star, IEvaluator& sun, double jd_start,
                                      double lat_deg, double lon_deg, double arcus_visionis_deg,
                                      int search_days, double delta_t, IEvaluator* earth,
                                      double setting_elongation_threshold,
                                      double setting_visibility_factor,
                                      double delta_t_rate_seconds_per_day,
                                      NutationEpochCache* nutation_cache) {
    constexpr const char* kKind = "heliacal_setting";
    const SearchSite site =
        search_site(star, sun, jd_start, lat_deg, lon_deg, arcus_visionis_deg, search_days, delta_t,
                    earth, delta_t_rate_seconds_per_day, nutation_cache);
    if (!(std::isfinite(setting_elongation_threshold) && setting_elongation_threshold > 0.0)) {
        throw std::invalid_argument("setting_elongation_threshold must be positive and finite");
    }
    if (!(std::isfinite(setting_visibility_factor) && setting_visibility_factor > 0.0 &&
          setting_visibility_factor <= 1.0)) {
        throw std::invalid_argument("setting_visibility_factor must be in (0, 1]");
    }
    const double close_limit = setting_elongation_threshold * setting_visibility_factor;

    HeliacalEvent candidate = not_found(kKind);
    for (int i = 0; i < search_days; ++i) {
        const SearchDay day = search_day(site, i);
        require_finite_day_epoch(day);
        const double w = day_elongation(site, day);
        if (w < 0.0 && std::fabs(w) >= setting_elongation_threshold) {
            const Morning morning = morning_test(site, day);
            if (morning.seen && morning.jd_ut >= jd_start) {
                candidate = found(kKind, site, morning, w, i);
            }
        } else if (candidate.is_found && std::fabs(w) < close_limit) {
            return candidate;
        }
    }
    return candidate;
}

} // namespace orrim::native
