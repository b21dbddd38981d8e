// Host surface of charts and of the frame of date: the chart engine holds the prepared
// kernel routes; one chart returns plain tuples, arrays of instants and sites return
// NumPy arrays filled with the interpreter lock released.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "chart/aspects.hpp"
#include "chart/chart.hpp"
#include "evaluators/evaluator.hpp"
#include "houses/house_positions.hpp"
#include "module/convert.hpp"
#include "module/record_batch.hpp"
#include "module/slot_records.hpp"
#include "module/registrations.hpp"
#include "module/route_specs.hpp"
#include "time/frame_of_date.hpp"
#include "time/nutation.hpp"

namespace orrim::native::bind {

namespace {

using Array = py::array_t<double, py::array::c_style>;

// A host object as a contiguous, aligned one-dimensional float64 array: NumPy arrays of another
// dtype are converted when NumPy casts that dtype to float64 safely, sequences are read
// as NumPy reads them; anything else is refused with ValueError naming the argument.
Array read_epochs(const py::object& obj, const char* name) {
    const py::module_ np = py::module_::import("numpy");
    const py::array raw = np.attr("asarray")(obj);
    if (!np.attr("can_cast")(raw.dtype(), np.attr("float64"), "safe").cast<bool>()) {
        throw std::invalid_argument(std::string(name) + " must be a float64 array (got dtype " +
                                    py::str(raw.dtype()).cast<std::string>() + ")");
    }
    if (raw.ndim() != 1) {
        throw std::invalid_argument(std::string(name) +
                                    " must be a one-dimensional array (got shape " +
                                    py::str(py::tuple(raw.attr("shape"))).cast<std::string>() +
                                    ")");
    }
    // Contiguous and aligned: an array viewing an unaligned buffer (a pickle-5 or
    // frombuffer view, as Dask hands partitions over) is copied, never read in place.
    return Array::ensure(np.attr("require")(raw, "float64", py::make_tuple("C", "A")));
}

void check_same_length(std::size_t n, const Array& a, const char* name) {
    if (static_cast<std::size_t>(a.shape(0)) != n) {
        throw std::invalid_argument(std::string(name) + " must have the same length as the epochs (" +
                                    std::to_string(a.shape(0)) + " != " + std::to_string(n) +
                                    ")");
    }
}

// "raise" (the default) or "porphyry": what a chart does above the polar circle with a
// house system that has no cusps there.
PolarRule read_polar(const std::string& polar) {
    if (polar == "raise") {
        return PolarRule::kRaise;
    }
    if (polar == "porphyry") {
        return PolarRule::kPorphyry;
    }
    throw std::invalid_argument("polar must be 'raise' or 'porphyry' (got '" + polar + "')");
}

char read_house_code(const std::string& code) {
    return code.empty() ? '\0' : code[0];
}

// Declinations of date, houses and house positions of a chart's points; for the
// Gauquelin sectors also their 36 cusps (above the polar circles the Porphyry houses
// under the porphyry rule, an error otherwise).
struct PointHouses {
    std::array<double, kChartMaxBodies> dec{};
    std::array<int, kChartMaxBodies> house{};
    std::array<double, kChartMaxBodies> pos{};
    SectorCusps sectors{};
    bool has_sectors = false;
};

PointHouses point_houses(const ChartEngine& engine, const ChartValues& v, char code,
                         double lat_deg, PolarRule rule) {
    PointHouses out;
    const LocalAngles& a = v.angles;
    char system = code;
    if (code == 'G') {
        if (house_system_fails_at('G', a.obliquity, lat_deg) && rule == PolarRule::kPorphyry) {
            system = 'O'; // the twelve Porphyry cusps the chart already holds
        } else {
            out.sectors = gauquelin_sector_cusps(a.armc, a.obliquity, lat_deg);
            out.has_sectors = true;
        }
    }
    const std::size_t n = engine.body_count();
    std::array<double, kChartMaxBodies> lon{};
    std::array<double, kChartMaxBodies> lat{};
    for (std::size_t b = 0; b < n; ++b) {
        lon[b] = v.bodies[b].lon_deg;
        lat[b] = v.bodies[b].lat_deg;
    }
    const double sun_dec = engine.sun_declination(v);
    house_positions_of_points(system, a.armc, a.obliquity, lat_deg, sun_dec, v.cusps.data(),
                              lon.data(), lat.data(), n, out.dec.data(), out.house.data(),
                              out.pos.data());
    return out;
}

py::tuple frame_tuple(const FrameOfDate& f) {
    const Mat3& r = f.rotation;
    return py::make_tuple(py::make_tuple(py::make_tuple(r(0, 0), r(0, 1), r(0, 2)),
                                         py::make_tuple(r(1, 0), r(1, 1), r(1, 2)),
                                         py::make_tuple(r(2, 0), r(2, 1), r(2, 2))),
                          f.mean_obliquity_deg, f.true_obliquity_deg, f.nutation_longitude_deg,
                          f.nutation_obliquity_deg);
}

// Nutation of many epochs kept by the host (a Time keeps its own): the rows of
// nutation_rows_batch and the registration they belong to.
struct NutationRows {
    std::vector<double> rows;
    std::uint64_t generation = 0;
    std::size_t size() const { return rows.size() / kNutationRowWidth; }
};

// The rows handed to a batch call for n epochs: none for None, else their view.
NutationRowsView read_nutation_rows(const py::object& obj, std::size_t n) {
    if (obj.is_none()) {
        return {};
    }
    const auto& kept = obj.cast<const NutationRows&>();
    if (kept.size() != n) {
        throw std::invalid_argument("nutation must have the same length as the epochs (" +
                                    std::to_string(kept.size()) + " != " + std::to_string(n) +
                                    ")");
    }
    return {kept.rows.data(), kept.generation};
}

} // namespace

void register_chart(py::module_& m) {
    m.def(
        "_frame_of_date",
        [](double jd_tt) {
            FrameOfDate f;
            {
                py::gil_scoped_release release;
                f = frame_of_date(jd_tt);
            }
            return frame_tuple(f);
        },
        py::arg("jd_tt"),
        "_frame_of_date(jd_tt) -> (rotation, mean_obliquity_deg, true_obliquity_deg, "
        "dpsi_deg, deps_deg)\n\nThe rotation N*PB from the ICRS axes to the true equator and "
        "equinox of date (IAU 2006 precession with frame bias, IAU 2000A nutation) at TT "
        "Julian date jd_tt, with the IAU 2006 mean obliquity, the true obliquity and the "
        "nutation angles in degrees.");

    m.def(
        "_states_array",
        [](IEvaluator& evaluator, const py::object& jd, int threads) {
            const Array epochs = read_epochs(jd, "jd");
            const auto n = static_cast<py::ssize_t>(epochs.shape(0));
            Array out({n, static_cast<py::ssize_t>(6)});
            double* o = out.mutable_data();
            run_record_batch(threads, [&] {
                states_batch(evaluator, epochs.data(), static_cast<std::size_t>(n), o, threads);
            });
            return out;
        },
        py::arg("evaluator"), py::arg("jd"), py::arg("threads") = 0,
        "_states_array(evaluator, jd, threads=0) -> ndarray of shape (N, 6)\n\nThe "
        "evaluator's state (km, km/day) at each epoch of the one-dimensional float64 array jd, "
        "filled natively (OpenMP threads over the epochs; threads 0 takes OpenMP's default, 1 "
        "the calling thread only). An error at any epoch ends the call with the error of the "
        "first failing epoch, prefixed \"record <i>: \".");

    m.def(
        "_find_aspects",
        [](const std::vector<double>& lon_a, const std::vector<double>& speed_a,
           const std::vector<double>& lon_b, const std::vector<double>& speed_b, bool same,
           const std::vector<double>& angles, const std::vector<double>& orbs) {
            if (lon_a.size() != speed_a.size() || lon_b.size() != speed_b.size()) {
                throw std::invalid_argument("aspects: each longitude needs its speed");
            }
            if (angles.size() != orbs.size()) {
                throw std::invalid_argument("aspects: each aspect angle needs its orb");
            }
            if (same && lon_a.size() != lon_b.size()) {
                throw std::invalid_argument("aspects: the points of one chart come twice");
            }
            std::vector<AspectKind> kinds(angles.size());
            for (std::size_t k = 0; k < kinds.size(); ++k) {
                kinds[k] = {angles[k], orbs[k]};
            }
            std::vector<AspectHit> hits;
            {
                py::gil_scoped_release release;
                find_aspects(lon_a.data(), speed_a.data(), lon_a.size(), lon_b.data(),
                             speed_b.data(), lon_b.size(), same, kinds.data(), kinds.size(),
                             hits);
            }
            py::list out(hits.size());
            for (std::size_t k = 0; k < hits.size(); ++k) {
                const AspectHit& h = hits[k];
                out[k] = py::make_tuple(h.i, h.j, h.kind, h.angle, h.orb, h.applying);
            }
            return out;
        },
        py::arg("lon_a"), py::arg("speed_a"), py::arg("lon_b"), py::arg("speed_b"),
        py::arg("same"), py::arg("angles"), py::arg("orbs"),
        "_find_aspects(lon_a, speed_a, lon_b, speed_b, same, angles, orbs) -> list of (i, j, "
        "kind, angle, orb, applying)\n\nAspects between points a and b (degrees, "
        "degrees/day; same: a and b are one chart's points, each pair once): for each pair "
        "the kind (index into angles/orbs) nearest exact within its orb.");

    py::class_<ChartEngine, std::shared_ptr<ChartEngine>>(m, "_ChartEngine",
                                                          "Charts from one kernel's prepared routes.")
        .def(py::init([](std::shared_ptr<NativePlanetaryEvaluator> planetary,
                         const py::iterable& public_specs, const py::dict& body_specs,
                         std::vector<std::string> bodies, double rate_step_days,
                         std::shared_ptr<IEvaluator> moon, std::shared_ptr<IEvaluator> earth) {
                 return std::make_shared<ChartEngine>(
                     std::move(planetary), read_public_specs(public_specs),
                     read_body_specs(body_specs), std::move(bodies), rate_step_days,
                     std::move(moon), std::move(earth));
             }),
             py::arg("planetary"), py::arg("public_specs"), py::arg("body_specs"),
             py::arg("bodies"), py::arg("rate_step_days"), py::arg("moon") = py::none(),
             py::arg("earth") = py::none(),
             "With the Moon's and the Earth's barycentric evaluators, every output has four "
             "more points after the bodies: the mean and true lunar node and the mean and "
             "osculating lunar apogee.")
        .def_property_readonly("bodies", &ChartEngine::bodies)
        .def_property_readonly("point_count", &ChartEngine::body_count,
                               "Points of every output: the bodies, then the four lunar "
                               "points when the engine has them.")
        .def(
            "positions",
            [](const ChartEngine& self, double jd_tt, double jd_tdb) {
                std::array<ChartBody, kChartMaxBodies> rows;
                {
                    py::gil_scoped_release release;
                    self.positions({jd_tt, jd_tt, jd_tdb}, rows.data());
                }
                return steal_or_throw(new_float_tuple(
                    &rows[0].lon_deg, static_cast<Py_ssize_t>(4 * self.body_count())));
            },
            py::arg("jd_tt"), py::arg("jd_tdb"),
            "positions(jd_tt, jd_tdb) -> tuple\n\nApparent geocentric places of the engine's "
            "bodies on the true ecliptic and equinox of date, four values a body: longitude "
            "and latitude (degrees), distance (km), daily motion in longitude (degrees/day).")
        .def(
            "chart",
            [](const ChartEngine& self, double jd_ut1, double jd_tt, double jd_tdb, double lat_deg,
               double lon_deg, const std::string& house_system, const std::string& polar) {
                ChartValues v;
                const char code = read_house_code(house_system);
                const PolarRule rule = read_polar(polar);
                {
                    py::gil_scoped_release release;
                    self.chart({jd_ut1, jd_tt, jd_tdb}, lat_deg, lon_deg, code, v, rule);
                }
                const LocalAngles& a = v.angles;
                const double angles[kChartAngleCount] = {
                    a.armc, a.obliquity, a.nutation_longitude, a.mc, a.asc, a.vertex, a.east_point};
                return py::make_tuple(
                    steal_or_throw(new_float_tuple(&v.bodies[0].lon_deg,
                                                   static_cast<Py_ssize_t>(4 * self.body_count()))),
                    steal_or_throw(new_float_tuple(angles, kChartAngleCount)),
                    steal_or_throw(new_float_tuple(v.cusps.data(), 12)));
            },
            py::arg("jd_ut1"), py::arg("jd_tt"), py::arg("jd_tdb"), py::arg("lat_deg"),
            py::arg("lon_deg"), py::arg("house_system"), py::arg("polar") = "raise",
            "chart(jd_ut1, jd_tt, jd_tdb, lat_deg, lon_deg, house_system, polar='raise') -> "
            "(bodies, angles, cusps)\n\nOne chart: bodies as in positions(); angles (ARMC, true "
            "obliquity, nutation in longitude, MC, Ascendant, Vertex, East Point; degrees); the "
            "twelve cusps of the house system (B, C, D, E, K, M, O, P, R, T, V, W, X). Above the "
            "polar circle Placidus, Koch and Topocentric raise ValueError, or give the Porphyry "
            "cusps with polar='porphyry'.")
        .def(
            "chart_records",
            [](const ChartEngine& self, double jd_ut1, double jd_tt, double jd_tdb, double lat_deg,
               double lon_deg, const std::string& house_system, const std::string& polar,
               py::handle point_builder, const py::tuple& names, double au_km) {
                const SlotRecord record(point_builder, "point_builder");
                const std::size_t count = self.body_count();
                // Five fields (name, lon, lat, dist, speed), or eight with the point's
                // declination of date, house and house position.
                const bool with_houses = record.size() == 8;
                if (record.size() != 5 && !with_houses) {
                    throw py::value_error("point_builder must make records of five or eight "
                                          "fields");
                }
                if (names.size() != count) {
                    throw py::value_error("names must hold " + std::to_string(count) +
                                          " point names");
                }
                for (const py::handle name : names) {
                    if (!PyUnicode_Check(name.ptr())) {
                        throw py::type_error("names must be strings");
                    }
                }
                if (!std::isfinite(au_km) || !(au_km > 0.0)) {
                    throw py::value_error("au_km must be finite and positive");
                }
                ChartValues v;
                const char code = read_house_code(house_system);
                const PolarRule rule = read_polar(polar);
                PointHouses ph;
                {
                    py::gil_scoped_release release;
                    // The Gauquelin sectors replace the cusps of the chart (36 of them).
                    self.chart({jd_ut1, jd_tt, jd_tdb}, lat_deg, lon_deg, code == 'G' ? 'O' : code,
                               v, rule);
                    if (with_houses || code == 'G') {
                        ph = point_houses(self, v, code, lat_deg, rule);
                    }
                }
                py::dict points;
                for (std::size_t b = 0; b < count; ++b) {
                    const ChartBody& body = v.bodies[b];
                    const py::object lon = steal_or_throw(PyFloat_FromDouble(body.lon_deg));
                    const py::object lat = steal_or_throw(PyFloat_FromDouble(body.lat_deg));
                    const py::object dist =
                        steal_or_throw(PyFloat_FromDouble(body.dist_km / au_km));
                    const py::object speed =
                        steal_or_throw(PyFloat_FromDouble(body.speed_deg_per_day));
                    py::object dec;
                    py::object house;
                    py::object pos;
                    if (with_houses) {
                        dec = steal_or_throw(PyFloat_FromDouble(ph.dec[b]));
                        house = steal_or_throw(PyLong_FromLong(ph.house[b]));
                        pos = steal_or_throw(PyFloat_FromDouble(ph.pos[b]));
                    }
                    PyObject* values[8] = {names[b].ptr(), lon.ptr(), lat.ptr(), dist.ptr(),
                                           speed.ptr(), dec.ptr(), house.ptr(), pos.ptr()};
                    const py::object point = steal_or_throw(record.make(values));
                    if (PyDict_SetItem(points.ptr(), values[0], point.ptr()) != 0) {
                        throw py::error_already_set();
                    }
                }
                const LocalAngles& a = v.angles;
                const double angles[kChartAngleCount] = {
                    a.armc, a.obliquity, a.nutation_longitude, a.mc, a.asc, a.vertex, a.east_point};
                return py::make_tuple(
                    std::move(points), steal_or_throw(new_float_tuple(angles, kChartAngleCount)),
                    ph.has_sectors ? steal_or_throw(new_float_tuple(ph.sectors.data(), 36))
                                : steal_or_throw(new_float_tuple(v.cusps.data(), 12)));
            },
            py::arg("jd_ut1"), py::arg("jd_tt"), py::arg("jd_tdb"), py::arg("lat_deg"),
            py::arg("lon_deg"), py::arg("house_system"), py::arg("polar"),
            py::arg("point_builder"), py::arg("names"), py::arg("au_km"),
            "chart_records(jd_ut1, jd_tt, jd_tdb, lat_deg, lon_deg, house_system, polar, "
            "point_builder, names, au_km) -> (points, angles, cusps)\n\nAs chart(), with the "
            "points as a dict of records: names[i] -> point_builder(names[i], longitude, "
            "latitude, distance / au_km, daily motion) (a builder from _slot_builder of a "
            "five-field record).")
        .def(
            "positions_array",
            [](const ChartEngine& self, const py::object& jd_tt, const py::object& jd_tdb,
               int threads, const py::object& nutation) {
                const Array tt = read_epochs(jd_tt, "jd_tt");
                const Array tdb = read_epochs(jd_tdb, "jd_tdb");
                const auto n = static_cast<std::size_t>(tt.shape(0));
                check_same_length(n, tdb, "jd_tdb");
                const NutationRowsView kept = read_nutation_rows(nutation, n);
                const std::size_t nb = self.body_count();
                Array out({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(nb),
                           static_cast<py::ssize_t>(4)});
                const InstantArrays instants{tt.data(), tt.data(), tdb.data()};
                double* o = out.mutable_data();
                run_record_batch(threads,
                                 [&] { positions_batch(self, instants, n, o, threads, kept); });
                return out;
            },
            py::arg("jd_tt"), py::arg("jd_tdb"), py::arg("threads") = 0,
            py::arg("nutation") = py::none(),
            "positions_array(jd_tt, jd_tdb, threads=0, nutation=None) -> ndarray of shape "
            "(N, B, 4)\n\npositions() at N instants, filled natively (OpenMP threads over the "
            "instants; threads 0 takes OpenMP's default, 1 the calling thread only). nutation: "
            "_NutationRows(jd_tt) kept from before, read in place of the series.")
        .def(
            "charts_array",
            [](const ChartEngine& self, const py::object& jd_ut1, const py::object& jd_tt,
               const py::object& jd_tdb, const py::object& lat_deg, const py::object& lon_deg,
               const std::string& house_system, int threads, const std::string& polar,
               const py::object& nutation) {
                const PolarRule rule = read_polar(polar);
                const Array ut1 = read_epochs(jd_ut1, "jd_ut1");
                const Array tt = read_epochs(jd_tt, "jd_tt");
                const Array tdb = read_epochs(jd_tdb, "jd_tdb");
                const Array lat = read_epochs(lat_deg, "lat_deg");
                const Array lon = read_epochs(lon_deg, "lon_deg");
                const auto n = static_cast<std::size_t>(ut1.shape(0));
                check_same_length(n, tt, "jd_tt");
                check_same_length(n, tdb, "jd_tdb");
                check_same_length(n, lat, "lat_deg");
                check_same_length(n, lon, "lon_deg");
                const NutationRowsView kept = read_nutation_rows(nutation, n);
                const auto sn = static_cast<py::ssize_t>(n);
                Array bodies({sn, static_cast<py::ssize_t>(self.body_count()),
                              static_cast<py::ssize_t>(4)});
                Array angles({sn, static_cast<py::ssize_t>(kChartAngleCount)});
                Array cusps({sn, static_cast<py::ssize_t>(12)});
                const InstantArrays instants{ut1.data(), tt.data(), tdb.data()};
                const ChartArrays out{bodies.mutable_data(), angles.mutable_data(),
                                      cusps.mutable_data()};
                const char code = read_house_code(house_system);
                run_record_batch(threads, [&] {
                    chart_batch(self, instants, lat.data(), lon.data(), n, code, out, threads, rule,
                                kept);
                });
                return py::make_tuple(bodies, angles, cusps);
            },
            py::arg("jd_ut1"), py::arg("jd_tt"), py::arg("jd_tdb"), py::arg("lat_deg"),
            py::arg("lon_deg"), py::arg("house_system"), py::arg("threads") = 0,
            py::arg("polar") = "raise", py::arg("nutation") = py::none(),
            "charts_array(jd_ut1, jd_tt, jd_tdb, lat_deg, lon_deg, house_system, threads=0, "
            "polar='raise', nutation=None) -> "
            "(bodies (N, B, 4), angles (N, 7), cusps (N, 12))\n\nchart() for N records, filled "
            "natively (OpenMP threads over the records); nutation as in positions_array.");

    py::class_<NutationRows>(m, "_NutationRows",
                             "IAU 2000A nutation and its rates at many TT epochs, kept to be "
                             "handed to positions_array and charts_array.")
        .def(py::init([](const py::object& jd_tt, int threads) {
                 const Array tt = read_epochs(jd_tt, "jd_tt");
                 const auto n = static_cast<std::size_t>(tt.shape(0));
                 NutationRows kept;
                 kept.rows.resize(n * kNutationRowWidth);
                 run_record_batch(threads, [&] {
                     kept.generation =
                         nutation_rows_batch(tt.data(), n, kept.rows.data(), threads);
                 });
                 return kept;
             }),
             py::arg("jd_tt"), py::arg("threads") = 0,
             "_NutationRows(jd_tt, threads=0)\n\nThe nutation (dpsi, deps) and its rates at "
             "each TT epoch of jd_tt, the values the chart paths compute, kept for their later "
             "calls on the same epochs (OpenMP threads over the epochs).")
        .def("__len__", &NutationRows::size);
}

} // namespace orrim::native::bind
