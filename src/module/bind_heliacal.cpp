// Host bindings of the topocentric altitude, the Sun-altitude solver, the arcus visionis
// and the heliacal searches.
#include <memory>
#include <optional>
#include <stdexcept>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "evaluators/composite_evaluators.hpp"
#include "module/registrations.hpp"
#include "time/nutation.hpp"
#include "visibility/altitude.hpp"
#include "visibility/heliacal.hpp"

namespace py = pybind11;

namespace orrim::native::bind {

namespace {

using NutationCachePtr = std::shared_ptr<NutationEpochCache>;

// Rejects an absent evaluator before any work: std::invalid_argument
// "<function> requires a <role> evaluator".
IEvaluator& require_evaluator(const EvaluatorPtr& evaluator, const char* message) {
    // A Python None reaches the bindings as an empty pointer, so the mandatory evaluators need
    // this explicit test before they are dereferenced. pybind11 reports std::invalid_argument to
    // Python as ValueError.
    if (!evaluator) {
        throw std::invalid_argument(message);
    }
    // The reference borrows from the caller's shared pointer, so it is valid only while that
    // argument lives, which here means for the length of the bound call.
    return *evaluator;
}

} // namespace

void register_heliacal(py::module_& m) {
    // No constructor is bound and every property is read-only, so Python code can only receive
    // events from native calls and inspect them.
    py::class_<HeliacalEvent>(m, "HeliacalEvent")
        .def_property_readonly("event_kind",
                               [](const HeliacalEvent& e) { return e.event_kind; })
        .def_readonly("jd_ut", &HeliacalEvent::jd_ut)
        .def_property_readonly("is_found", [](const HeliacalEvent& e) { return e.is_found; })
        .def_readonly("arcus_visionis", &HeliacalEvent::arcus_visionis)
        .def_readonly("elongation", &HeliacalEvent::elongation)
        .def_readonly("star_altitude", &HeliacalEvent::star_altitude)
        .def_property_readonly("day_offset", [](const HeliacalEvent& e) { return e.day_offset; });

    m.def("arcus_visionis", &arcus_visionis, py::arg("mag"), py::arg("limiting_mag"),
          py::arg("extinction_k"),
          "Compute required Arcus Visionis for visibility via Schoch/Ptolemy logic.");

    // The optional Earth evaluator is passed on as a raw pointer that is null when Python gives
    // None, whereas the target goes through require_evaluator and must be present.
    m.def(
        "target_topocentric_altitude",
        [](const EvaluatorPtr& target_eval, double jd_ut, double lat_deg, double lon_deg,
           double pressure_mbar, double temperature_c, bool use_refraction, double delta_t,
           const EvaluatorPtr& earth_eval) {
            IEvaluator& target = require_evaluator(
                target_eval, "target_topocentric_altitude requires a target evaluator");
            // The guard lasts until the lambda returns. That works because the body below handles
            // only native values: pybind11 converts the arguments before the lambda starts and the
            // result after the lock is held again. Any Python object touched after this line would
            // be used without the lock.
            py::gil_scoped_release release;
            // The native function takes use_refraction and the Earth pointer ahead of the epoch,
            // unlike the Python signature. A bool converts silently to double, so check the order
            // by hand when changing either list.
            return topocentric_altitude(target, use_refraction, earth_eval.get(), jd_ut, lat_deg,
                                        lon_deg, pressure_mbar, temperature_c, delta_t);
        },
        py::arg("target_eval"), py::arg("jd_ut"), py::arg("lat_deg"), py::arg("lon_deg"),
        py::arg("pressure_mbar") = 1013.25, py::arg("temperature_c") = 10.0,
        py::arg("use_refraction") = true, py::arg("delta_t") = 64.184,
        py::arg("earth_eval") = py::none(),
        "Compute topocentric altitude with optional annual aberration via Earth evaluator.");

    m.def(
        "find_sun_at_alt",
        [](const EvaluatorPtr& sun_eval, double jd_midnight, double lat_deg, double lon_deg,
           double target_alt, bool morning, double delta_t, const EvaluatorPtr& earth_eval) {
            IEvaluator& sun =
                require_evaluator(sun_eval, "find_sun_at_alt requires a Sun evaluator");
            // Declared outside the release block so that the result outlives it. An empty optional
            // becomes None in Python through pybind11/stl.h, so callers must be ready for a
            // missing solution.
            std::optional<double> jd;
            {
                py::gil_scoped_release release;
                // Here the Earth pointer comes last, after delta_t, unlike in the altitude call
                // above.
                jd = find_sun_at_alt(sun, jd_midnight, lat_deg, lon_deg, target_alt, morning,
                                     delta_t, earth_eval.get());
            }
            return jd;
        },
        py::arg("sun_eval"), py::arg("jd_midnight"), py::arg("lat_deg"), py::arg("lon_deg"),
        py::arg("target_alt"), py::arg("morning"), py::arg("delta_t") = 64.184,
        py::arg("earth_eval") = py::none(),
        "Solve for JD within a half-day window where the Sun reaches a target altitude.");

    m.def(
        "search_heliacal_rising",
        [](const EvaluatorPtr& star_eval, const EvaluatorPtr& sun_eval, double jd_start,
           double lat, double lon, double arcus_visionis_val, int search_days, double delta_t,
           const EvaluatorPtr& earth_eval, double delta_t_rate_seconds_per_day,
           const NutationCachePtr& nutation_cache) {
            // Both evaluators are checked while the lock is still held, the star first, so when
            // both are None the message names the star.
            IEvaluator& star = require_evaluator(
                star_eval, "search_heliacal_rising requires a star evaluator");
            IEvaluator& sun =
                require_evaluator(sun_eval, "search_heliacal_rising requires a Sun evaluator");
            py::gil_scoped_release release;
            // The raw pointers stay valid because the shared pointers in the argument list keep
            // their objects alive throughout the search. With the lock released, other Python
            // threads may call in with the same evaluators or cache, so the lock gives no mutual
            // exclusion here.
            return search_heliacal_rising(star, sun, jd_start, lat, lon, arcus_visionis_val,
                                          search_days, delta_t, earth_eval.get(),
                                          delta_t_rate_seconds_per_day, nutation_cache.get());
        },
        py::arg("star_eval"), py::arg("sun_eval"), py::arg("jd_start"), py::arg("lat"),
        py::arg("lon"), py::arg("arcus_visionis_val"), py::arg("search_days"),
        py::arg("delta_t") = 64.184, py::arg("earth_eval") = py::none(),
        py::arg("delta_t_rate_seconds_per_day") = 0.0, py::arg("nutation_cache") = py::none(),
        "Native fast-path search for star heliacal rising (morning appearance).");

    // The two setting parameters sit between earth_eval and the delta-T rate, so positional calls
    // are not interchangeable with the rising search: the tenth argument is the rate there but
    // setting_elongation_threshold here. Passing these trailing arguments by keyword avoids the
    // mix-up.
    m.def(
        "search_heliacal_setting",
        [](const EvaluatorPtr& star_eval, const EvaluatorPtr& sun_eval, double jd_start,
           double lat, double lon, double arcus_visionis_val, int search_days, double delta_t,
           const EvaluatorPtr& earth_eval, double setting_elongation_threshold,
           double setting_visibility_factor, double delta_t_rate_seconds_per_day,
           const NutationCachePtr& nutation_cache) {
            IEvaluator& star = require_evaluator(
                star_eval, "search_heliacal_setting requires a star evaluator");
            IEvaluator& sun =
                require_evaluator(sun_eval, "search_heliacal_setting requires a Sun evaluator");
            py::gil_scoped_release release;
            return search_heliacal_setting(
                star, sun, jd_start, lat, lon, arcus_visionis_val, search_days, delta_t,
                earth_eval.get(), setting_elongation_threshold, setting_visibility_factor,
                delta_t_rate_seconds_per_day, nutation_cache.get());
        },
        py::arg("star_eval"), py::arg("sun_eval"), py::arg("jd_start"), py::arg("lat"),
        py::arg("lon"), py::arg("arcus_visionis_val"), py::arg("search_days"),
        py::arg("delta_t") = 64.184, py::arg("earth_eval") = py::none(),
        py::arg("setting_elongation_threshold") = 12.0,
        py::arg("setting_visibility_factor") = 0.5,
        py::arg("delta_t_rate_seconds_per_day") = 0.0, py::arg("nutation_cache") = py::none(),
        "Native fast-path search for star heliacal setting (morning disappearance).");

    m.def(
        "heliacal_signed_elongation",
        [](const EvaluatorPtr& star_eval, const EvaluatorPtr& sun_eval, double jd_ut,
           double delta_t, const EvaluatorPtr& earth_eval,
           const NutationCachePtr& nutation_cache) {
            IEvaluator& star = require_evaluator(
                star_eval, "heliacal_signed_elongation requires a star evaluator");
            IEvaluator& sun = require_evaluator(
                sun_eval, "heliacal_signed_elongation requires a Sun evaluator");
            // This single evaluation runs with the lock held, unlike the searches, so other Python
            // threads wait until it returns. Earth evaluator and nutation cache are again optional
            // and arrive as null pointers when None.
            return heliacal_signed_elongation(star, sun, jd_ut, delta_t, earth_eval.get(),
                                              nutation_cache.get());
        },
        py::arg("star_eval"), py::arg("sun_eval"), py::arg("jd_ut"), py::arg("delta_t") = 64.184,
        py::arg("earth_eval") = py::none(), py::arg("nutation_cache") = py::none(),
        "Compute signed ecliptic elongation between star and Sun.");
}

} // namespace orrim::native::bind
