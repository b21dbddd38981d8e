// Longitude events seen from an observer: stations, ingresses, conjunctions, aspects
// (between two bodies or to a fixed longitude of the true ecliptic of date) and
// occultations, with the direct and batched evaluations of the quantities they search,
// and the result records shared by every event search.
//
// Every scan samples a scalar function of the epoch on a regular grid and refines each
// sign change with find_roots / find_extrema / brent_root (search/root_finders.hpp).
// Search functions wrapped into an interval jump from its top to its bottom; such a jump
// is a sign change too and is returned like a zero (callers check the function value).
// Epochs are Julian dates in the evaluators' time scale; positions are taken as the
// evaluators deliver them (body minus observer at the same epoch).
//
// References: J. Meeus, Astronomical Algorithms, 2nd ed. (1998), ch. 17 (angular
// separation) and ch. 13 (ecliptic longitude); the true ecliptic of date as in
// time/precession.hpp (IAU 2006 precession, IAU 2000A nutation).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "evaluators/composite_evaluators.hpp"
#include "math/vec3.hpp"

namespace orrim::native {

// Kind of event listed by a search pool.
enum class EventType : std::int32_t { STATION = 0, INGRESS = 1, OCCULTATION = 2 };

// One event of a search pool run.
struct SearchResult {
    EventType type = EventType::STATION;
    double jd = 0.0;
    std::string description; // "STATION", "INGRESS" or "OCCULTATION"
    double value = 0.0;      // 0 for stations and ingresses; minimum separation (deg)
};

// An occultation (overlap of two disks) seen from an observer.
struct OccultationEvent {
    double t_mid = 0.0;          // epoch of the separation minimum
    double separation_min = 0.0; // separation of the centres at t_mid, degrees
    double t_start = 0.0;        // first contact, or t_mid when not found
    double t_end = 0.0;          // last contact, or t_mid when not found
    bool is_total = false;       // one disk entirely within the other at t_mid
};

// An eclipse record ("Solar Eclipse" or "Lunar Eclipse").
struct Event {
    std::string type;
    double t_mid = 0.0;
    double t_start = 0.0;
    double t_end = 0.0;
    double value = 0.0;
    std::string description;
};

// Longitude of r in its own x-y plane, atan2(y, x) in degrees reduced into [0, 360)
// (a rounded 360 or a negative result becomes 0); 0 for a zero vector.
double frame_longitude(const Vec3& r);

// Throws std::invalid_argument "<fn>: <start> must be finite", "<fn>: <end> must be
// finite", "<fn>: <step> must be finite and positive" or "<fn>: <step> is too small to
// advance the scan" (adding the step to the larger of |start| and |end| leaves it
// unchanged), so a scan never evaluates a non-finite epoch nor stalls.
void check_search_span(const char* fn, const char* start_name, const char* end_name,
                       const char* step_name, double start, double end, double step);

// w(frame_longitude(p(body1) - p(observer)) - frame_longitude(p(body2) - p(observer)))
// at jd, degrees in (-180, 180]; 0 when both relative vectors are zero.
// Throws std::invalid_argument "longitude_difference requires body1, body2 and observer
// evaluators" when one is absent.
double longitude_difference(const EvaluatorPtr& body1, const EvaluatorPtr& body2,
                            const EvaluatorPtr& observer, double jd);

// longitude_difference at each epoch of jds, in order. Same absent-evaluator error with
// the name "longitude_difference_batch".
std::vector<double> longitude_difference_batch(const EvaluatorPtr& body1, const EvaluatorPtr& body2,
                                               const EvaluatorPtr& observer,
                                               const std::vector<double>& jds);

// Longitude on the true ecliptic and equinox of date of p(body) - p(observer) at each
// epoch, degrees in [0, 360), with IAU 2000A nutation from one NutationEpochCache kept
// for the call (the epoch is used as TT for the transform and the nutation).
// Throws "ecliptic_longitude_batch requires body and observer evaluators".
std::vector<double> ecliptic_longitude_batch(const EvaluatorPtr& body, const EvaluatorPtr& observer,
                                             const std::vector<double>& jds);

// asin(r.z / |r|) in degrees with r = p(body) - p(observer) at each epoch (NaN when
// |r| = 0). Throws "declination_batch requires body and observer evaluators".
std::vector<double> declination_batch(const EvaluatorPtr& body, const EvaluatorPtr& observer,
                                      const std::vector<double>& jds);

// Roots of longitude_difference over [jd_start, jd_end] on a grid of step days:
// conjunctions, and the oppositions where the difference jumps from 180 to -180.
std::vector<double> find_conjunctions(const EvaluatorPtr& body1, const EvaluatorPtr& body2,
                                      const EvaluatorPtr& observer, double jd_start, double jd_end,
                                      double step);

// Roots of w(longitude_difference - angle): the difference equals angle (degrees), and
// the jump where it equals angle + 180. Throws std::invalid_argument
// "find_aspects: angle must be finite".
std::vector<double> find_aspects(const EvaluatorPtr& body1, const EvaluatorPtr& body2,
                                 const EvaluatorPtr& observer, double angle, double jd_start,
                                 double jd_end, double step);

// Roots of w(lambda - longitude - angle) with lambda the true ecliptic longitude of date
// of p(body) - p(observer), nutation evaluated at each epoch. Throws std::invalid_argument
// "find_aspects_to_longitude: longitude must be finite" or "...: angle must be finite".
std::vector<double> find_aspects_to_longitude(const EvaluatorPtr& body,
                                              const EvaluatorPtr& observer, double longitude,
                                              double angle, double jd_start, double jd_end,
                                              double step);

// Stationary points of the frame longitude of r = p(target) - p(observer): roots of
// 57.29577951308232 (v.y r.x - v.x r.y) / (r.x^2 + r.y^2), degrees per day (0 when
// r.x^2 + r.y^2 < 1e-25).
std::vector<double> find_stations(const EvaluatorPtr& target, const EvaluatorPtr& observer,
                                  double jd_start, double jd_end, double step);

// Crossings of a multiple of 30 degrees by the frame longitude of p(target) - p(observer):
// roots of its offset from the nearest multiple of 30 in (-15, 15], and the jumps at 15
// degrees past a multiple of 30.
std::vector<double> find_ingresses(const EvaluatorPtr& target, const EvaluatorPtr& observer,
                                   double jd_start, double jd_end, double step);

// Overlaps of the disks of target1 (radius r1_km) and target2 (r2_km) seen from observer:
// each extremum of their separation on the grid a, a + dt, ... below the sum of the
// angular radii, with contacts refined within min(dt, 0.1) day of the minimum (an error
// there reverts both contacts to t_mid). Throws std::invalid_argument
// "find_occultations requires target1, target2 and observer evaluators".
std::vector<OccultationEvent> find_occultations(const EvaluatorPtr& target1, double r1_km,
                                                const EvaluatorPtr& target2, double r2_km,
                                                const EvaluatorPtr& observer, double a, double b,
                                                double dt);

} // namespace orrim::native
