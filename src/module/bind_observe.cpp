// Host surface of observed places: the engine over a set of targets, one instant (with a
// site or from the Earth's centre) or arrays of instants and sites into NumPy arrays
// filled with the interpreter lock released; and the refraction model.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "module/record_batch.hpp"
#include "module/registrations.hpp"
#include "observe/observed_places.hpp"
#include "observe/phenomena.hpp"

namespace py = pybind11;

namespace orrim::native::bind {

namespace {

using Array = py::array_t<double, py::array::c_style>;
using TargetSpec = std::tuple<EvaluatorPtr, bool, bool, bool, bool>;

// A host object as a contiguous one-dimensional float64 array of length n (n 0: any).
Array read_column(const py::object& obj, const char* name, std::size_t n) {
    const py::module_ np = py::module_::import("numpy");
    const py::array raw = np.attr("asarray")(obj, "float64");
    if (raw.ndim() != 1) {
        throw std::invalid_argument(std::string(name) + " must be a one-dimensional array");
    }
    Array a = Array::ensure(np.attr("require")(raw, "float64", py::make_tuple("C", "A")));
    if (n != 0 && static_cast<std::size_t>(a.shape(0)) != n) {
        throw std::invalid_argument(std::string(name) + " must have " + std::to_string(n) +
                                    " values (got " + std::to_string(a.shape(0)) + ")");
    }
    return a;
}

} // namespace

void register_observe(py::module_& m) {
    py::class_<SegmentChain, IEvaluator, std::shared_ptr<SegmentChain>>(
        m, "_SegmentChain",
        "The sum of a chain of evaluators' states, each computed past its one-entry cache.")
        .def(py::init([](std::vector<EvaluatorPtr> parts) {
                 return std::make_shared<SegmentChain>(std::move(parts));
             }),
             py::arg("parts"));

    py::class_<ObservedPlaces, std::shared_ptr<ObservedPlaces>>(
        m, "_ObservedPlaces",
        "Apparent, astrometric and horizontal places of a set of targets seen from the "
        "Earth's centre or a site; rows of 16 fields (see places).")
        .def(py::init([](const std::vector<TargetSpec>& targets, EvaluatorPtr earth,
                         EvaluatorPtr sun, EvaluatorPtr jupiter, EvaluatorPtr saturn) {
                 std::vector<ObservedTarget> ts;
                 ts.reserve(targets.size());
                 for (const auto& [ev, star, skip_sun, skip_jupiter, skip_saturn] : targets) {
                     ts.push_back({ev, star, skip_sun, skip_jupiter, skip_saturn});
                 }
                 return std::make_shared<ObservedPlaces>(std::move(ts), std::move(earth),
                                                         std::move(sun), std::move(jupiter),
                                                         std::move(saturn));
             }),
             py::arg("targets"), py::arg("earth"), py::arg("sun"), py::arg("jupiter"),
             py::arg("saturn"))
        .def(
            "places",
            [](const ObservedPlaces& self, double jd_ut1, double jd_tt, double jd_tdb,
               const py::object& site, double xp_rad, double yp_rad) {
                ObserverSite s;
                const bool topocentric = !site.is_none();
                if (topocentric) {
                    const auto values = site.cast<std::tuple<double, double, double>>();
                    s = {std::get<0>(values), std::get<1>(values), std::get<2>(values)};
                }
                Array out({static_cast<py::ssize_t>(self.size()),
                           static_cast<py::ssize_t>(kObservedFieldCount)});
                double* o = out.mutable_data();
                {
                    py::gil_scoped_release release;
                    self.places({jd_ut1, jd_tt, jd_tdb, xp_rad, yp_rad}, topocentric ? &s : nullptr,
                                o);
                }
                return out;
            },
            py::arg("jd_ut1"), py::arg("jd_tt"), py::arg("jd_tdb"), py::arg("site"),
            py::arg("xp_rad") = 0.0, py::arg("yp_rad") = 0.0,
            "places(jd_ut1, jd_tt, jd_tdb, site, xp_rad=0, yp_rad=0) -> ndarray (targets, 16)\n\n"
            "site: (lat_deg, lon_deg, height_m) or None for the Earth's centre. Fields: ra, "
            "dec (of date), lon, lat (ecliptic of date), distance_km, astrometric ra, dec, "
            "alt, az, hour_angle, elongation, phase_angle (degrees), target minus Sun x, y, z "
            "(km), light_time_days.")
        .def(
            "places_array",
            [](const ObservedPlaces& self, const py::object& jd_ut1, const py::object& jd_tt,
               const py::object& jd_tdb, const py::object& xp_rad, const py::object& yp_rad,
               const py::object& lats, const py::object& lons, const py::object& heights,
               int threads) {
                const Array ut1 = read_column(jd_ut1, "jd_ut1", 0);
                const auto n = static_cast<std::size_t>(ut1.shape(0));
                const Array tt = read_column(jd_tt, "jd_tt", n);
                const Array tdb = read_column(jd_tdb, "jd_tdb", n);
                Array xp, yp, la, lo, he;
                ObserverArrays in{ut1.data(), tt.data(), tdb.data()};
                if (!xp_rad.is_none()) {
                    xp = read_column(xp_rad, "xp_rad", n);
                    yp = read_column(yp_rad, "yp_rad", n);
                    in.xp_rad = xp.data();
                    in.yp_rad = yp.data();
                }
                if (!lats.is_none()) {
                    la = read_column(lats, "lats", 0);
                    const auto sites = static_cast<std::size_t>(la.shape(0));
                    if (sites != 1 && sites != n) {
                        throw std::invalid_argument("lats must hold one site or one per epoch");
                    }
                    lo = read_column(lons, "lons", sites);
                    he = read_column(heights, "heights", sites);
                    in.lats = la.data();
                    in.lons = lo.data();
                    in.heights = he.data();
                    in.site_count = sites;
                }
                Array out({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(self.size()),
                           static_cast<py::ssize_t>(kObservedFieldCount)});
                double* o = out.mutable_data();
                run_record_batch(threads, [&] { observed_places_batch(self, in, n, o, threads); });
                return out;
            },
            py::arg("jd_ut1"), py::arg("jd_tt"), py::arg("jd_tdb"), py::arg("xp_rad"),
            py::arg("yp_rad"), py::arg("lats"), py::arg("lons"), py::arg("heights"),
            py::arg("threads") = 0,
            "places_array(...) -> ndarray (epochs, targets, 16)\n\nplaces() over arrays of "
            "epochs (OpenMP threads); xp_rad, yp_rad None for no polar motion; lats, lons, "
            "heights None for the Earth's centre, else one site or one per epoch.");

    m.def(
        "_refraction_constants",
        [](double phpa, double tc, double rh, double wl_um) {
            double a = 0.0;
            double b = 0.0;
            refraction_constants(phpa, tc, rh, wl_um, a, b);
            return py::make_tuple(a, b);
        },
        py::arg("phpa"), py::arg("tc"), py::arg("rh"), py::arg("wl_um"),
        "_refraction_constants(phpa, tc, rh, wl_um) -> (refa, refb)\n\nConstants (radians) "
        "of the refraction model A tan z + B tan^3 z.");

    m.def(
        "_refracted_altitudes",
        [](const py::object& alt_deg, double refa, double refb) {
            const Array alt = read_column(alt_deg, "alt_deg", 0);
            const auto n = static_cast<std::size_t>(alt.shape(0));
            Array out(static_cast<py::ssize_t>(n));
            double* o = out.mutable_data();
            const double* a = alt.data();
            {
                py::gil_scoped_release release;
                for (std::size_t i = 0; i < n; ++i) {
                    o[i] = refracted_altitude(a[i], refa, refb);
                }
            }
            return out;
        },
        py::arg("alt_deg"), py::arg("refa"), py::arg("refb"),
        "_refracted_altitudes(alt_deg, refa, refb) -> ndarray\n\nObserved altitudes (degrees) "
        "of geometric altitudes under the refraction constants.");

    py::class_<PhenomenaSearch, std::shared_ptr<PhenomenaSearch>>(
        m, "_PhenomenaSearch",
        "The phenomena of the Sun, the Moon and the planets over a span (see search).")
        .def(py::init([](std::vector<EvaluatorPtr> bodies, EvaluatorPtr earth) {
                 return std::make_shared<PhenomenaSearch>(std::move(bodies), std::move(earth));
             }),
             py::arg("bodies"), py::arg("earth"))
        .def(
            "search",
            [](const PhenomenaSearch& self, double jd_start, double jd_end, int threads, bool moon,
               bool pairs) {
                std::vector<Phenomenon> events;
                run_record_batch(threads, [&] {
                    events = self.search(jd_start, jd_end, threads, moon, pairs);
                });
                py::list out(events.size());
                for (std::size_t i = 0; i < events.size(); ++i) {
                    const Phenomenon& e = events[i];
                    out[i] = py::make_tuple(e.jd_tdb, static_cast<int>(e.kind), e.body, e.other,
                                            e.value);
                }
                return out;
            },
            py::arg("jd_start"), py::arg("jd_end"), py::arg("threads") = 0, py::arg("moon") = true,
            py::arg("pairs") = true,
            "search(jd_start, jd_end, threads=0, moon=True, pairs=True) -> list of (jd_tdb, kind, "
            "body, other, value)\n\nPhenomena with instants in [jd_start, jd_end) (TDB), in time "
            "order; bodies by index (Sun, Moon, Mercury, ..., Pluto), other -1 when none; "
            "without the Moon's or without the conjunctions of two bodies on request.");
}

} // namespace orrim::native::bind
