// Host surface of the star places: the catalogue as six arrays of J2000 astrometry with
// the kernel's evaluators in, the apparent places of every star at one instant out as a
// NumPy array filled with the interpreter lock released.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "module/convert.hpp"
#include "module/registrations.hpp"
#include "module/slot_records.hpp"
#include "planetary/star_places.hpp"

namespace orrim::native::bind {

namespace {

using Array = py::array_t<double, py::array::c_style>;

// Rows of the output array are StarPlace records, four doubles each.
static_assert(sizeof(StarPlace) == 4 * sizeof(double));

std::vector<StarAstrometry> read_astrometry(const std::vector<double>& ra,
                                            const std::vector<double>& dec,
                                            const std::vector<double>& pm_ra,
                                            const std::vector<double>& pm_dec,
                                            const std::vector<double>& parallax,
                                            const std::vector<double>& rv) {
    const std::size_t n = ra.size();
    const std::vector<double>* columns[] = {&dec, &pm_ra, &pm_dec, &parallax, &rv};
    const char* names[] = {"dec_deg", "pm_ra_mas", "pm_dec_mas", "parallax_mas", "rv_km_s"};
    for (std::size_t c = 0; c < 5; ++c) {
        if (columns[c]->size() != n) {
            throw std::invalid_argument(std::string(names[c]) +
                                        " must have the same length as ra_deg (" +
                                        std::to_string(columns[c]->size()) +
                                        " != " + std::to_string(n) + ")");
        }
    }
    std::vector<StarAstrometry> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = {ra[i], dec[i], pm_ra[i], pm_dec[i], parallax[i], rv[i]};
    }
    return out;
}

// The chart points as conjunctions() reads them: name, lon and lat of each (the
// objects kept for the records), and the coordinates as doubles.
struct PointsRead {
    std::vector<py::object> names;
    std::vector<py::object> lons;
    std::vector<double> lon;
    std::vector<double> lat;
};

PointsRead read_points(py::handle points_list) {
    if (!PyList_Check(points_list.ptr())) {
        throw py::type_error(std::string("points must be a list, not ") +
                             Py_TYPE(points_list.ptr())->tp_name);
    }
    // A copy: the attribute reads may run host code.
    PyObject* copy = PyList_AsTuple(points_list.ptr());
    if (copy == nullptr) {
        throw py::error_already_set();
    }
    const auto points = py::reinterpret_steal<py::tuple>(copy);
    const auto n = static_cast<std::size_t>(PyTuple_GET_SIZE(points.ptr()));
    PointsRead out;
    out.names.reserve(n);
    out.lons.reserve(n);
    out.lon.reserve(n);
    out.lat.reserve(n);
    // Interned once and kept for the life of the process.
    static PyObject* const name_attr = PyUnicode_InternFromString("name");
    static PyObject* const lon_attr = PyUnicode_InternFromString("lon");
    static PyObject* const lat_attr = PyUnicode_InternFromString("lat");
    const auto attribute = [](py::handle obj, PyObject* attr) {
        PyObject* value = PyObject_GetAttr(obj.ptr(), attr);
        if (value == nullptr) {
            throw py::error_already_set();
        }
        return py::reinterpret_steal<py::object>(value);
    };
    for (std::size_t k = 0; k < n; ++k) {
        const py::handle p = PyTuple_GET_ITEM(points.ptr(), static_cast<Py_ssize_t>(k));
        py::object name = attribute(p, name_attr);
        py::object lon = attribute(p, lon_attr);
        const py::object lat = attribute(p, lat_attr);
        const double lon_v = PyFloat_AsDouble(lon.ptr());
        if (lon_v == -1.0 && PyErr_Occurred()) {
            throw py::error_already_set();
        }
        const double lat_v = PyFloat_AsDouble(lat.ptr());
        if (lat_v == -1.0 && PyErr_Occurred()) {
            throw py::error_already_set();
        }
        if (!std::isfinite(lon_v) || !std::isfinite(lat_v)) {
            throw py::value_error("point " + py::repr(name).cast<std::string>() +
                                  " must have a finite lon and lat");
        }
        out.names.push_back(std::move(name));
        out.lons.push_back(std::move(lon));
        out.lon.push_back(lon_v);
        out.lat.push_back(lat_v);
    }
    return out;
}

// a < b for host objects as a tuple comparison decides it item by item: == first, then <.
bool host_less(PyObject* a, PyObject* b, bool& decided) {
    const int eq = PyObject_RichCompareBool(a, b, Py_EQ);
    if (eq < 0) {
        throw py::error_already_set();
    }
    decided = eq == 0;
    if (!decided) {
        return false;
    }
    const int lt = PyObject_RichCompareBool(a, b, Py_LT);
    if (lt < 0) {
        throw py::error_already_set();
    }
    return lt != 0;
}

} // namespace

void register_stars(py::module_& m) {
    py::class_<StarPlaces, std::shared_ptr<StarPlaces>>(
        m, "_StarPlaces", "Apparent places of a catalogue of stars on the ecliptic of date.")
        .def(py::init([](const std::vector<double>& ra_deg, const std::vector<double>& dec_deg,
                         const std::vector<double>& pm_ra_mas,
                         const std::vector<double>& pm_dec_mas,
                         const std::vector<double>& parallax_mas,
                         const std::vector<double>& rv_km_s, EvaluatorPtr earth, EvaluatorPtr sun,
                         EvaluatorPtr jupiter, EvaluatorPtr saturn, double rate_step_days) {
                 return std::make_shared<StarPlaces>(
                     read_astrometry(ra_deg, dec_deg, pm_ra_mas, pm_dec_mas, parallax_mas,
                                     rv_km_s),
                     std::move(earth), std::move(sun), std::move(jupiter), std::move(saturn),
                     rate_step_days);
             }),
             py::arg("ra_deg"), py::arg("dec_deg"), py::arg("pm_ra_mas"), py::arg("pm_dec_mas"),
             py::arg("parallax_mas"), py::arg("rv_km_s"), py::arg("earth"), py::arg("sun"),
             py::arg("jupiter"), py::arg("saturn"), py::arg("rate_step_days"),
             "_StarPlaces(ra_deg, dec_deg, pm_ra_mas, pm_dec_mas, parallax_mas, rv_km_s, "
             "earth, sun, jupiter, saturn, rate_step_days)\n\nThe stars (J2000 astrometry as "
             "FixedStarEvaluator takes it, each moved as it moves them), seen from the "
             "barycentric Earth evaluator "
             "and deflected by the Sun, Jupiter and Saturn evaluators (barycentric states).")
        .def("__len__", &StarPlaces::size)
        .def(
            "places",
            [](const StarPlaces& self, double jd_tt, double jd_tdb, bool speed) {
                Array out({static_cast<py::ssize_t>(self.size()), static_cast<py::ssize_t>(4)});
                auto* rows = reinterpret_cast<StarPlace*>(out.mutable_data());
                {
                    py::gil_scoped_release release;
                    if (speed) {
                        self.places(jd_tt, jd_tdb, rows);
                    } else {
                        self.places_without_speed(jd_tt, jd_tdb, rows);
                    }
                }
                return out;
            },
            py::arg("jd_tt"), py::arg("jd_tdb"), py::arg("speed") = true,
            "places(jd_tt, jd_tdb, speed=True) -> ndarray of shape (N, 4)\n\nApparent "
            "geocentric places of the N stars on the true ecliptic and equinox of date: "
            "longitude and latitude (degrees), distance (km), daily motion in longitude "
            "(degrees/day; 0 when speed is False).")
        .def(
            "conjunctions",
            [](const StarPlaces& self, double jd_tt, double jd_tdb, py::handle points,
               double orb, bool by_longitude, py::handle star_names, py::handle record) {
                const PointsRead pts = read_points(points);
                if (!PyTuple_Check(star_names.ptr()) ||
                    static_cast<std::size_t>(PyTuple_GET_SIZE(star_names.ptr())) != self.size()) {
                    throw py::value_error("star_names must be a tuple of the " +
                                          std::to_string(self.size()) + " star names");
                }
                const SlotRecord maker(record, "record");
                if (maker.size() != 6) {
                    throw py::value_error(
                        "star conjunctions: the record builder must take 6 values, not " +
                        std::to_string(maker.size()));
                }
                // Per thread, reused: the sightings of the stars and the hits' storage.
                thread_local std::vector<StarPlaces::Sighting> scratch;
                thread_local std::vector<StarPlaces::Conjunction> kept;
                // The hits are this call's own while host code can run (name comparisons,
                // a collection while records are made), which may call this again.
                std::vector<StarPlaces::Conjunction> hits;
                hits.swap(kept);
                scratch.resize(self.size());
                {
                    py::gil_scoped_release release;
                    self.conjunctions(jd_tt, jd_tdb, pts.lon.data(), pts.lat.data(),
                                      pts.lon.size(), orb, by_longitude, scratch.data(), hits);
                }
                // Hits of equal key are in (point, star) order; the host orders them by
                // point name, then star name, as sorting on (key, point, star) does.
                const auto key = [by_longitude](const StarPlaces::Conjunction& c) {
                    return by_longitude ? std::fabs(c.delta_lon_deg) : c.separation_deg;
                };
                PyObject* const* names =
                    reinterpret_cast<PyTupleObject*>(star_names.ptr())->ob_item;
                for (std::size_t first = 0; first < hits.size();) {
                    std::size_t last = first + 1;
                    while (last < hits.size() && key(hits[last]) == key(hits[first])) {
                        ++last;
                    }
                    if (last - first > 1) {
                        std::stable_sort(
                            hits.begin() + static_cast<std::ptrdiff_t>(first),
                            hits.begin() + static_cast<std::ptrdiff_t>(last),
                            [&](const StarPlaces::Conjunction& a,
                                const StarPlaces::Conjunction& b) {
                                bool decided = false;
                                const bool less = host_less(pts.names[a.point].ptr(),
                                                            pts.names[b.point].ptr(), decided);
                                if (decided) {
                                    return less;
                                }
                                return host_less(names[a.star], names[b.star], decided);
                            });
                    }
                    first = last;
                }
                py::list out(hits.size());
                for (std::size_t k = 0; k < hits.size(); ++k) {
                    const StarPlaces::Conjunction& h = hits[k];
                    const py::object star_lon = py::float_(h.star_lon_deg);
                    const py::object delta = py::float_(h.delta_lon_deg);
                    const py::object separation = py::float_(h.separation_deg);
                    PyObject* values[6] = {pts.names[h.point].ptr(), names[h.star],
                                           pts.lons[h.point].ptr(), star_lon.ptr(),
                                           delta.ptr(), separation.ptr()};
                    PyObject* made = maker.make(values);
                    if (made == nullptr) {
                        throw py::error_already_set();
                    }
                    PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(k), made);
                }
                hits.swap(kept);
                return out;
            },
            py::arg("jd_tt"), py::arg("jd_tdb"), py::arg("points"), py::arg("orb"),
            py::arg("by_longitude"), py::arg("star_names"), py::arg("record"),
            "conjunctions(jd_tt, jd_tdb, points, orb, by_longitude, star_names, record) -> "
            "list\n\nThe points (a list of objects with name, lon and lat, degrees on the "
            "ecliptic of date) within orb degrees of a star at the instant, by longitude "
            "alone or (by_longitude False) by great-circle separation, closest first (ties "
            "by point name, then star name), as records record(point name, star name, "
            "point lon, star lon, lon - star lon in (-180, 180], separation).");
}

} // namespace orrim::native::bind
