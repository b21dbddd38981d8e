// Host surface of the event searches: longitude evaluations and batches, the longitude
// and occultation scans, the event records and EventType, the search pool, and the
// eclipse and syzygy-candidate searches. Evaluator arguments convert None to an absent
// evaluator, which the core rejects before any work.
#include <string>
#include <utility>
#include <vector>

#include <pybind11/stl.h>

#include "module/registrations.hpp"
#include "search/eclipses.hpp"
#include "search/longitude_events.hpp"
#include "search/search_pool.hpp"

namespace py = pybind11;

namespace orrim::native::bind {

namespace {

// Calls compute() with the interpreter lock released and returns its result.
template <class F> auto released(F&& compute) {
    py::gil_scoped_release release;
    return compute();
}

// Host list of eclipse records. Event is registered after the eclipse functions, so
// their result is typed as a plain list.
py::list event_list(std::vector<Event> events) {
    py::list out;
    for (Event& e : events) {
        out.append(py::cast(std::move(e)));
    }
    return out;
}

} // namespace

void register_longitude_evaluations(py::module_& m) {
    m.def("longitude_difference",
          [](EvaluatorPtr body1, EvaluatorPtr body2, EvaluatorPtr observer, double jd) {
              return longitude_difference(body1, body2, observer, jd);
          });
    m.def("longitude_difference_batch", [](EvaluatorPtr body1, EvaluatorPtr body2,
                                           EvaluatorPtr observer, std::vector<double> jds) {
        return released([&] { return longitude_difference_batch(body1, body2, observer, jds); });
    });
    m.def("ecliptic_longitude_batch",
          [](EvaluatorPtr body, EvaluatorPtr observer, std::vector<double> jds) {
              return released([&] { return ecliptic_longitude_batch(body, observer, jds); });
          });
    m.def("find_aspects_to_longitude",
          [](EvaluatorPtr body, EvaluatorPtr observer, double longitude, double angle,
             double jd_start, double jd_end, double step) {
              return released([&] {
                  return find_aspects_to_longitude(body, observer, longitude, angle, jd_start,
                                                   jd_end, step);
              });
          });
    m.def("declination_batch",
          [](EvaluatorPtr body, EvaluatorPtr observer, std::vector<double> jds) {
              return released([&] { return declination_batch(body, observer, jds); });
          });
}

void register_longitude_searches(py::module_& m) {
    m.def("find_conjunctions", [](EvaluatorPtr body1, EvaluatorPtr body2, EvaluatorPtr observer,
                                  double jd_start, double jd_end, double step) {
        return released(
            [&] { return find_conjunctions(body1, body2, observer, jd_start, jd_end, step); });
    });
    m.def("find_aspects", [](EvaluatorPtr body1, EvaluatorPtr body2, EvaluatorPtr observer,
                             double angle, double jd_start, double jd_end, double step) {
        return released(
            [&] { return find_aspects(body1, body2, observer, angle, jd_start, jd_end, step); });
    });
    m.def("find_stations", [](EvaluatorPtr target, EvaluatorPtr observer, double jd_start,
                              double jd_end, double step) {
        return released([&] { return find_stations(target, observer, jd_start, jd_end, step); });
    });
    m.def("find_ingresses", [](EvaluatorPtr target, EvaluatorPtr observer, double jd_start,
                               double jd_end, double step) {
        return released([&] { return find_ingresses(target, observer, jd_start, jd_end, step); });
    });

    py::class_<OccultationEvent>(m, "OccultationEvent")
        .def_readonly("t_mid", &OccultationEvent::t_mid)
        .def_readonly("separation_min", &OccultationEvent::separation_min)
        .def_readonly("t_start", &OccultationEvent::t_start)
        .def_readonly("t_end", &OccultationEvent::t_end)
        .def_property_readonly("is_total", [](const OccultationEvent& e) { return e.is_total; });

    m.def(
        "find_occultations",
        [](EvaluatorPtr target1, double r1_km, EvaluatorPtr target2, double r2_km,
           EvaluatorPtr observer, double a, double b, double dt) {
            return released([&] {
                return find_occultations(target1, r1_km, target2, r2_km, observer, a, b, dt);
            });
        },
        py::arg("target1"), py::arg("r1_km"), py::arg("target2"), py::arg("r2_km"),
        py::arg("observer"), py::arg("a"), py::arg("b"), py::arg("dt"));

    py::enum_<EventType>(m, "EventType")
        .value("STATION", EventType::STATION)
        .value("INGRESS", EventType::INGRESS)
        .value("OCCULTATION", EventType::OCCULTATION)
        .export_values();

    py::class_<SearchResult>(m, "SearchResult")
        .def_property_readonly("type", [](const SearchResult& r) { return r.type; })
        .def_readonly("jd", &SearchResult::jd)
        .def_property_readonly("description", [](const SearchResult& r) { return r.description; })
        .def_readonly("value", &SearchResult::value);

    py::class_<SearchPool>(m, "SearchPool")
        .def(py::init<>())
        .def("add_station_task", &SearchPool::add_station_task)
        .def("add_ingress_task", &SearchPool::add_ingress_task)
        .def("add_occultation_task", &SearchPool::add_occultation_task)
        .def(
            "run",
            [](const SearchPool& pool, double a, double b, double dt) {
                return released([&] { return pool.run(a, b, dt); });
            },
            py::arg("a"), py::arg("b"), py::arg("dt") = 0.5);
}

void register_eclipse_searches(py::module_& m) {
    m.def(
        "find_solar_eclipses",
        [](EvaluatorPtr sun, EvaluatorPtr moon, double jd_start, double jd_end, double r_sun_km,
           double r_moon_km, double dt_days) {
            return event_list(released([&] {
                return find_solar_eclipses(sun, moon, jd_start, jd_end, r_sun_km, r_moon_km,
                                           dt_days);
            }));
        },
        py::arg("sun"), py::arg("moon"), py::arg("jd_start"), py::arg("jd_end"),
        py::arg("r_sun_km"), py::arg("r_moon_km"), py::arg("dt_days"));
    m.def(
        "find_lunar_eclipses",
        [](EvaluatorPtr sun, EvaluatorPtr moon, double jd_start, double jd_end, double r_sun_km,
           double r_moon_km, double r_earth_km, double dt_days) {
            return event_list(released([&] {
                return find_lunar_eclipses(sun, moon, jd_start, jd_end, r_sun_km, r_moon_km,
                                           r_earth_km, dt_days);
            }));
        },
        py::arg("sun"), py::arg("moon"), py::arg("jd_start"), py::arg("jd_end"),
        py::arg("r_sun_km"), py::arg("r_moon_km"), py::arg("r_earth_km"), py::arg("dt_days"));
    for (const bool lunar : {false, true}) {
        m.def(
            lunar ? "find_lunar_syzygy_candidates" : "find_solar_syzygy_candidates",
            [lunar](EvaluatorPtr sun, EvaluatorPtr moon, double jd_start_tt, double jd_end_tt,
                    double max_separation_deg, double step_days) {
                return released([&] {
                    return find_eclipse_syzygy_candidates(sun, moon, jd_start_tt, jd_end_tt, lunar,
                                                          max_separation_deg, step_days);
                });
            },
            py::arg("sun"), py::arg("moon"), py::arg("jd_start_tt"), py::arg("jd_end_tt"),
            py::arg("max_separation_deg") = 3.0, py::arg("step_days") = 2.0);
    }
}

void register_event(py::module_& m) {
    py::class_<Event>(m, "Event")
        .def_readwrite("type", &Event::type)
        .def_readwrite("t_mid", &Event::t_mid)
        .def_readwrite("t_start", &Event::t_start)
        .def_readwrite("t_end", &Event::t_end)
        .def_readwrite("value", &Event::value)
        .def_readwrite("description", &Event::description);
}

} // namespace orrim::native::bind
