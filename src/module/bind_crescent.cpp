// Host surface of the first-crescent computations: the tabulated places of the Sun and
// the Moon, and the circumstances of an evening or a morning at many sites at once.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "evaluators/composite_evaluators.hpp"
#include "module/record_batch.hpp"
#include "module/registrations.hpp"
#include "time/delta_t_table.hpp"
#include "visibility/crescent.hpp"

namespace py = pybind11;

namespace orrim::native::bind {

namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;
using EphemerisPtr = std::shared_ptr<CrescentEphemeris>;

// The columns of _crescent_circumstances, in order.
constexpr const char* kColumns[] = {
    "flag", "sunset_jd_tt", "moonset_jd_tt", "lag_minutes", "best_jd_tt", "moon_age_hours",
    "arcl_geocentric", "arcl_topocentric", "arcv_geocentric", "arcv_topocentric", "daz",
    "moon_altitude", "moon_azimuth", "sun_altitude", "sun_azimuth", "semidiameter_topocentric",
    "width_topocentric", "width_odeh", "yallop_q", "odeh_v", "yallop_category", "odeh_zone"};
constexpr std::size_t kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);

void write_row(const CrescentCircumstances& c, double* r) {
    const double values[kColumnCount] = {
        static_cast<double>(c.flag), c.sunset_jd_tt, c.moonset_jd_tt, c.lag_minutes, c.best_jd_tt,
        c.moon_age_hours, c.arcl_geocentric, c.arcl_topocentric, c.arcv_geocentric,
        c.arcv_topocentric, c.daz, c.moon_altitude, c.moon_azimuth, c.sun_altitude, c.sun_azimuth,
        c.semidiameter_topocentric, c.width_topocentric, c.width_odeh, c.yallop_q, c.odeh_v,
        static_cast<double>(c.yallop_category), static_cast<double>(c.odeh_zone)};
    for (std::size_t j = 0; j < kColumnCount; ++j) {
        r[j] = values[j];
    }
}

Array read_column(const py::object& obj, const char* name) {
    Array a = Array::ensure(obj);
    if (!a || a.ndim() != 1) {
        throw std::invalid_argument(std::string(name) + " must be a one-dimensional float array");
    }
    return a;
}

} // namespace

void register_crescent(py::module_& m) {
    py::class_<CrescentEphemeris, EphemerisPtr>(
        m, "_CrescentEphemeris",
        "Apparent geocentric places of the Sun and the Moon on the true equator of date, "
        "tabulated at TT nodes for the first-crescent computations.")
        .def(py::init([](const EvaluatorPtr& moon, const EvaluatorPtr& sun, const EvaluatorPtr& earth,
                         const std::shared_ptr<DeltaTTable>& delta_t, double jd_tt_start,
                         double jd_tt_end, double step_days) {
                 if (!moon || !sun || !earth || !delta_t) {
                     throw std::invalid_argument(
                         "_CrescentEphemeris requires the Moon, Sun and Earth evaluators and a "
                         "Delta T table");
                 }
                 py::gil_scoped_release release;
                 return std::make_shared<CrescentEphemeris>(tabulate_crescent_ephemeris(
                     *moon, *sun, *earth, *delta_t, jd_tt_start, jd_tt_end, step_days));
             }),
             py::arg("moon"), py::arg("sun"), py::arg("earth"), py::arg("delta_t"),
             py::arg("jd_tt_start"), py::arg("jd_tt_end"), py::arg("step_days") = 1.0 / 24.0)
        .def_property_readonly("count", [](const CrescentEphemeris& e) { return e.count; });

    m.attr("_CRESCENT_COLUMNS") = py::cast(std::vector<std::string>(kColumns, kColumns + kColumnCount));

    m.def(
        "_crescent_circumstances",
        [](const EphemerisPtr& eph, const py::object& lat_deg, const py::object& lon_deg,
           const py::object& height_m, double jd_ut_noon_greenwich, double jd_tt_conjunction,
           bool evening, int threads) {
            if (!eph) {
                throw std::invalid_argument("_crescent_circumstances requires an ephemeris");
            }
            const Array lat = read_column(lat_deg, "lat_deg");
            const Array lon = read_column(lon_deg, "lon_deg");
            const Array height = read_column(height_m, "height_m");
            const auto n = static_cast<std::size_t>(lat.shape(0));
            if (static_cast<std::size_t>(lon.shape(0)) != n ||
                static_cast<std::size_t>(height.shape(0)) != n) {
                throw std::invalid_argument("lat_deg, lon_deg and height_m must have one length");
            }
            std::vector<CrescentSite> sites(n);
            for (std::size_t i = 0; i < n; ++i) {
                sites[i] = {lat.data()[i], lon.data()[i], height.data()[i]};
            }
            std::vector<CrescentCircumstances> rows(n);
            run_record_batch(threads, [&] {
                crescent_circumstances_many(*eph, sites.data(), n, jd_ut_noon_greenwich,
                                            jd_tt_conjunction, evening, threads, rows.data());
            });
            py::array_t<double> out({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(kColumnCount)});
            double* o = out.mutable_data();
            for (std::size_t i = 0; i < n; ++i) {
                write_row(rows[i], o + i * kColumnCount);
            }
            return out;
        },
        py::arg("ephemeris"), py::arg("lat_deg"), py::arg("lon_deg"), py::arg("height_m"),
        py::arg("jd_ut_noon_greenwich"), py::arg("jd_tt_conjunction"), py::arg("evening") = true,
        py::arg("threads") = 0,
        "_crescent_circumstances(ephemeris, lat_deg, lon_deg, height_m, jd_ut_noon_greenwich, "
        "jd_tt_conjunction, evening=True, threads=0) -> ndarray (N, len(_CRESCENT_COLUMNS))\n\n"
        "The evening (morning) of the first crescent at each site, its local noon at "
        "jd_ut_noon_greenwich - lon/360 (UT): sunset, moonset, lag, best time, arcs of light "
        "and vision, width, Yallop's q and Odeh's V with their categories (OpenMP threads "
        "over the sites).");
}

} // namespace orrim::native::bind
