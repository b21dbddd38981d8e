#include "search/longitude_events.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "math/angles.hpp"
#include "search/root_finders.hpp"
#include "time/nutation.hpp"
#include "time/precession.hpp"

namespace orrim::native {

namespace {

Vec3 position(const StateVector& s) {
    return {s[0], s[1], s[2]};
}

// p(body) - p(observer) at jd, read through the evaluators' caches.
Vec3 relative_position(IEvaluator& body, IEvaluator& observer, double jd) {
    return position(body.evaluate_cached(jd)) - position(observer.evaluate_cached(jd));
}

void require(bool present, const char* message) {
    if (!present) {
        throw std::invalid_argument(message);
    }
}

void require_finite(double value, const char* fn, const char* name) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument(std::string(fn) + ": " + name + " must be finite");
    }
}

double longitude_difference_at(IEvaluator& body1, IEvaluator& body2, IEvaluator& observer,
                               double jd) {
    const Vec3 r1 = relative_position(body1, observer, jd);
    const Vec3 r2 = relative_position(body2, observer, jd);
    if (r1.has_zero_norm() && r2.has_zero_norm()) {
        return 0.0;
    }
    return fmod_wrap_degrees_signed(frame_longitude(r1) - frame_longitude(r2));
}

// Scans [jd_start, jd_end] for sign changes of f after validating the span.
template <class F>
std::vector<double> scan(const char* fn, F&& f, double jd_start, double jd_end, double step) {
    check_search_span(fn, "jd_start", "jd_end", "step", jd_start, jd_end, step);
    return find_roots(f, jd_start, jd_end, step, 1e-12);
}

} // namespace

double frame_longitude(const Vec3& r) {
    if (r.has_zero_norm()) {
        return 0.0;
    }
    const double lon = std::atan2(r.y, r.x) * kRadToDeg;
    return wrap_degrees_zero_at_full_turn(lon);
}

void check_search_span(const char* fn, const char* start_name, const char* end_name,
                       const char* step_name, double start, double end, double step) {
    require_finite(start, fn, start_name);
    require_finite(end, fn, end_name);
    const std::string label = std::string(fn) + ": " + step_name;
    if (!std::isfinite(step) || !(step > 0.0)) {
        throw std::invalid_argument(label + " must be finite and positive");
    }
    const double top = std::fmax(std::fabs(start), std::fabs(end));
    if (top + step == top || top - step == top) {
        throw std::invalid_argument(label + " is too small to advance the scan");
    }
}

double longitude_difference(const EvaluatorPtr& body1, const EvaluatorPtr& body2,
                            const EvaluatorPtr& observer, double jd) {
    require(body1 && body2 && observer,
            "longitude_difference requires body1, body2 and observer evaluators");
    return longitude_difference_at(*body1, *body2, *observer, jd);
}

std::vector<double> longitude_difference_batch(const EvaluatorPtr& body1, const EvaluatorPtr& body2,
                                               const EvaluatorPtr& observer,
                                               const std::vector<double>& jds) {
    require(body1 && body2 && observer,
            "longitude_difference_batch requires body1, body2 and observer evaluators");
    std::vector<double> out(jds.size());
    for (std::size_t i = 0; i < jds.size(); ++i) {
        out[i] = longitude_difference_at(*body1, *body2, *observer, jds[i]);
    }
    return out;
}

std::vector<double> ecliptic_longitude_batch(const EvaluatorPtr& body, const EvaluatorPtr& observer,
                                             const std::vector<double>& jds) {
    require(body && observer, "ecliptic_longitude_batch requires body and observer evaluators");
    NutationEpochCache cache;
    std::vector<double> out(jds.size());
    for (std::size_t i = 0; i < jds.size(); ++i) {
        const Vec3 r = relative_position(*body, *observer, jds[i]);
        const NutationAngles n = cache.get(jds[i]);
        // Into [0, 360): a tiny negative longitude becomes 0, never 360.
        out[i] =
            wrap_degrees_zero_at_full_turn(true_ecliptic_longitude(r, n.first, n.second, jds[i]));
    }
    return out;
}

std::vector<double> declination_batch(const EvaluatorPtr& body, const EvaluatorPtr& observer,
                                      const std::vector<double>& jds) {
    require(body && observer, "declination_batch requires body and observer evaluators");
    std::vector<double> out(jds.size());
    for (std::size_t i = 0; i < jds.size(); ++i) {
        const Vec3 r = relative_position(*body, *observer, jds[i]);
        out[i] = std::asin(r.z / r.norm()) * 180.0 / kPi;
    }
    return out;
}

std::vector<double> find_conjunctions(const EvaluatorPtr& body1, const EvaluatorPtr& body2,
                                      const EvaluatorPtr& observer, double jd_start, double jd_end,
                                      double step) {
    require(body1 && body2 && observer,
            "find_conjunctions requires body1, body2 and observer evaluators");
    IEvaluator& b1 = *body1;
    IEvaluator& b2 = *body2;
    IEvaluator& obs = *observer;
    return scan(
        "find_conjunctions", [&](double t) { return longitude_difference_at(b1, b2, obs, t); },
        jd_start, jd_end, step);
}

std::vector<double> find_aspects(const EvaluatorPtr& body1, const EvaluatorPtr& body2,
                                 const EvaluatorPtr& observer, double angle, double jd_start,
                                 double jd_end, double step) {
    require(body1 && body2 && observer,
            "find_aspects requires body1, body2 and observer evaluators");
    require_finite(angle, "find_aspects", "angle");
    IEvaluator& b1 = *body1;
    IEvaluator& b2 = *body2;
    IEvaluator& obs = *observer;
    // Reduced once (exact, and the identity for |angle| < 360), so that a huge angle
    // neither swamps the difference nor costs anything per sample.
    const double reduced = std::fmod(angle, 360.0);
    return scan(
        "find_aspects",
        [&](double t) {
            return fmod_wrap_degrees_signed(longitude_difference_at(b1, b2, obs, t) - reduced);
        },
        jd_start, jd_end, step);
}

std::vector<double> find_aspects_to_longitude(const EvaluatorPtr& body,
                                              const EvaluatorPtr& observer, double longitude,
                                              double angle, double jd_start, double jd_end,
                                              double step) {
    require(body && observer, "find_aspects_to_longitude requires body and observer evaluators");
    require_finite(longitude, "find_aspects_to_longitude", "longitude");
    require_finite(angle, "find_aspects_to_longitude", "angle");
    IEvaluator& b = *body;
    IEvaluator& obs = *observer;
    // Both reduced once (exact, and the identity below 360 in magnitude).
    const double lon = std::fmod(longitude, 360.0);
    const double ang = std::fmod(angle, 360.0);
    return scan(
        "find_aspects_to_longitude",
        [&](double t) {
            const Vec3 r = relative_position(b, obs, t);
            const NutationAngles n = nutation(t);
            return fmod_wrap_degrees_signed(true_ecliptic_longitude(r, n.first, n.second, t) - lon -
                                            ang);
        },
        jd_start, jd_end, step);
}

std::vector<double> find_stations(const EvaluatorPtr& target, const EvaluatorPtr& observer,
                                  double jd_start, double jd_end, double step) {
    require(target && observer, "find_stations requires target and observer evaluators");
    IEvaluator& body = *target;
    IEvaluator& obs = *observer;
    return scan(
        "find_stations",
        [&](double t) {
            const StateVector s = body.evaluate_cached(t);
            const StateVector o = obs.evaluate_cached(t);
            const Vec3 r{s[0] - o[0], s[1] - o[1], s[2] - o[2]};
            const Vec3 v{s[3] - o[3], s[4] - o[4], s[5] - o[5]};
            // A zero |r| has rho2 == 0 as well, so the one test covers both cases.
            const double rho2 = r.x * r.x + r.y * r.y;
            if (rho2 < 1e-25) {
                return 0.0;
            }
            return kRadToDeg * (v.y * r.x - v.x * r.y) / rho2;
        },
        jd_start, jd_end, step);
}

std::vector<double> find_ingresses(const EvaluatorPtr& target, const EvaluatorPtr& observer,
                                   double jd_start, double jd_end, double step) {
    require(target && observer, "find_ingresses requires target and observer evaluators");
    IEvaluator& body = *target;
    IEvaluator& obs = *observer;
    return scan(
        "find_ingresses",
        [&](double t) {
            const double m = std::fmod(frame_longitude(relative_position(body, obs, t)), 30.0);
            if (m > 15.0) {
                return m - 30.0;
            }
            if (m <= -15.0) {
                return m + 30.0;
            }
            return m;
        },
        jd_start, jd_end, step);
}

std::vector<OccultationEvent> find_occultations(const EvaluatorPtr& target1, double r1_km,
                                                const EvaluatorPtr& target2, double r2_km,
                                                const EvaluatorPtr& observer, double a, double b,
                                                double dt) {
    require(target1 && target2 && observer,
            "find_occultations requires target1, target2 and observer evaluators");
    check_search_span("find_occultations", "a", "b", "dt", a, b, dt);
    IEvaluator& t1 = *target1;
    IEvaluator& t2 = *target2;
    IEvaluator& obs = *observer;
    const auto separation = [&](double t) { return angular_separation(t1, t2, obs, t); };
    // Angular radius asin(R / d) in degrees; a ratio that is not positive (or NaN) gives 0.
    const auto angular_radius = [](double radius_km, double distance_km) {
        double q = std::fmin(radius_km / distance_km, 1.0);
        if (!(q > 0.0)) {
            q = 0.0;
        }
        return std::asin(q) * kRadToDeg;
    };

    std::vector<OccultationEvent> events;
    for (const double t : find_extrema(separation, a, b, dt, 1e-12)) {
        const double sep = separation(t);
        const double rho1 = angular_radius(r1_km, relative_position(t1, obs, t).norm());
        const double rho2 = angular_radius(r2_km, relative_position(t2, obs, t).norm());
        const double contact = rho1 + rho2;
        if (sep >= contact) {
            continue;
        }
        OccultationEvent event{t, sep, t, t, sep < std::fabs(rho1 - rho2)};
        const double h = std::fmin(dt, 0.1);
        const auto c = [&](double tau) { return separation(tau) - contact; };
        try {
            double start = t;
            double end = t;
            if ((sep - contact) * c(t - h) < 0.0) {
                start = brent_root(c, t - h, t, 1e-12, kSearchRefineIterations);
            }
            if (c(t + h) * (sep - contact) < 0.0) {
                end = brent_root(c, t, t + h, 1e-12, kSearchRefineIterations);
            }
            event.t_start = start;
            event.t_end = end;
        } catch (const std::exception&) {
            // A refused epoch near the span's ends leaves the contacts at t_mid.
        }
        events.push_back(event);
    }
    return events;
}

} // namespace orrim::native
