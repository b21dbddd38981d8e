// Host surface of the astrological extensions: the lunar chart points, the ayanamsa of
// sidereal zodiacs and the thirteen house systems with their polar rule.
#include <array>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "evaluators/evaluator.hpp"
#include "houses/extended_house_systems.hpp"
#include "lunar/lunar_points.hpp"
#include "math/constants.hpp"
#include "module/convert.hpp"
#include "module/record_batch.hpp"
#include "module/registrations.hpp"
#include "zodiac/ayanamsa.hpp"

namespace orrim::native::bind {

namespace py = pybind11;

namespace {

using Array = py::array_t<double, py::array::c_style>;

// A host object as a contiguous one-dimensional float64 array (scalars become length
// one); dtypes NumPy does not cast to float64 safely are refused with ValueError.
Array read_vector(const py::object& obj, const char* name) {
    const py::module_ np = py::module_::import("numpy");
    const py::array raw = np.attr("atleast_1d")(np.attr("asarray")(obj));
    if (!np.attr("can_cast")(raw.dtype(), np.attr("float64"), "safe").cast<bool>()) {
        throw std::invalid_argument(std::string(name) + " must be a float64 array (got dtype " +
                                    py::str(raw.dtype()).cast<std::string>() + ")");
    }
    if (raw.ndim() != 1) {
        throw std::invalid_argument(std::string(name) + " must be a scalar or a one-dimensional array");
    }
    // Contiguous and aligned (an unaligned view is copied, never read in place).
    return Array::ensure(np.attr("require")(raw, "float64", py::make_tuple("C", "A")));
}

char read_system_code(const std::string& code) {
    if (code.size() != 1) {
        throw std::invalid_argument("house system code must be one letter (got '" + code + "')");
    }
    return code[0];
}

PolarRule read_polar_rule(const std::string& polar) {
    if (polar == "raise") {
        return PolarRule::kRaise;
    }
    if (polar == "porphyry") {
        return PolarRule::kPorphyry;
    }
    throw std::invalid_argument("polar must be 'raise' or 'porphyry' (got '" + polar + "')");
}

Vec3 read_vec3(const std::array<double, 3>& a) {
    return {a[0], a[1], a[2]};
}

} // namespace

void register_astro(py::module_& m) {
    m.def(
        "_lunar_points",
        [](const std::shared_ptr<IEvaluator>& moon, const std::shared_ptr<IEvaluator>& earth,
           const py::object& jd_tt, const py::object& jd_tdb, double step_days, int threads) {
            if (!moon || !earth) {
                throw std::invalid_argument("_lunar_points needs the Moon and Earth evaluators");
            }
            const Array tt = read_vector(jd_tt, "jd_tt");
            const Array tdb = read_vector(jd_tdb, "jd_tdb");
            const auto n = static_cast<std::size_t>(tt.shape(0));
            if (static_cast<std::size_t>(tdb.shape(0)) != n) {
                throw std::invalid_argument("jd_tdb must have the same length as jd_tt");
            }
            Array out({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(kLunarPointCount),
                       static_cast<py::ssize_t>(4)});
            double* o = out.mutable_data();
            const double* t = tt.data();
            const double* b = tdb.data();
            run_record_batch(threads, [&] {
                lunar_points_batch(*moon, *earth, t, b, n, step_days, o, threads);
                // Distances in au.
                for (std::size_t i = 0; i < n * kLunarPointCount; ++i) {
                    o[4 * i + 2] /= kAuKm;
                }
            });
            return out;
        },
        py::arg("moon"), py::arg("earth"), py::arg("jd_tt"), py::arg("jd_tdb"),
        py::arg("step_days") = 0.01, py::arg("threads") = 0,
        "_lunar_points(moon, earth, jd_tt, jd_tdb, step_days=0.01, threads=0) -> ndarray (N, 4, 4)\n\n"
        "Mean node, true node, mean apogee, osculating apogee on the true ecliptic and "
        "equinox of date at N instants: longitude, latitude (degrees), distance (au), daily "
        "motion in longitude (degrees/day, central difference over +/- step_days). moon and "
        "earth are the evaluators of the barycentric states of the Moon and the Earth. Instants "
        "run on OpenMP threads (threads 0: OpenMP's default, 1: the calling thread only).");

    m.def(
        "_mean_lunar_elements",
        [](double jd_tt) {
            const MeanLunarElements e = mean_lunar_elements(jd_tt);
            return py::make_tuple(e.node_deg, e.perigee_deg);
        },
        py::arg("jd_tt"),
        "_mean_lunar_elements(jd_tt) -> (node_deg, perigee_deg)\n\nMean longitudes of the "
        "lunar node and perigee on the mean ecliptic and equinox of date, not reduced.");

    m.def(
        "_osculating_lunar_places",
        [](const std::array<double, 3>& r, const std::array<double, 3>& v, double mu) {
            LunarPlace node;
            LunarPlace apogee;
            osculating_lunar_places(read_vec3(r), read_vec3(v), mu, node, apogee);
            return py::make_tuple(py::make_tuple(node.lon_deg, node.lat_deg, node.dist_km),
                                  py::make_tuple(apogee.lon_deg, apogee.lat_deg, apogee.dist_km));
        },
        py::arg("r_km"), py::arg("v_km_per_day"), py::arg("mu") = kEarthMoonGmKm3PerDay2,
        "_osculating_lunar_places(r_km, v_km_per_day, mu=GM_Earth+GM_Moon) -> ((node lon, lat, "
        "dist_km), (apogee lon, lat, dist_km))\n\nOsculating node and apogee of a geocentric "
        "state given on the ecliptic of date (mu in km^3/day^2).");

    m.def(
        "_ayanamsa",
        [](const py::object& jd_tt, double epoch_jd_tt, double value_deg, bool true_ayanamsa) {
            const Array tt = read_vector(jd_tt, "jd_tt");
            const auto n = static_cast<std::size_t>(tt.shape(0));
            Array out(static_cast<py::ssize_t>(n));
            double* o = out.mutable_data();
            const double* t = tt.data();
            {
                py::gil_scoped_release release;
                ayanamsa_batch(t, n, epoch_jd_tt, value_deg, true_ayanamsa, o);
            }
            return out;
        },
        py::arg("jd_tt"), py::arg("epoch_jd_tt"), py::arg("value_deg"),
        py::arg("true_ayanamsa") = false,
        "_ayanamsa(jd_tt, epoch_jd_tt, value_deg, true_ayanamsa=False) -> ndarray\n\n"
        "value_deg + p_A(jd_tt) - p_A(epoch_jd_tt) (IAU 2006 general precession in "
        "longitude), plus the nutation in longitude when true_ayanamsa; degrees.");

    m.def(
        "_general_precession_longitude", &general_precession_longitude, py::arg("jd_tt"),
        "_general_precession_longitude(jd_tt) -> float\n\nIAU 2006 p_A in degrees (0 at J2000).");

    m.def(
        "_house_cusps_ext",
        [](double armc, double obliquity, double lat, const std::string& system,
           const std::string& polar) {
            const char code = read_system_code(system);
            const PolarRule rule = read_polar_rule(polar);
            HouseCusps c;
            {
                py::gil_scoped_release release;
                c = extended_house_cusps(armc, obliquity, lat, code, rule);
            }
            return steal_or_throw(new_float_tuple(c.data(), 12));
        },
        py::arg("armc"), py::arg("obliquity"), py::arg("lat"), py::arg("system"),
        py::arg("polar") = "raise",
        "_house_cusps_ext(armc, obliquity, lat, system, polar='raise') -> tuple of 12\n\n"
        "Cusps 1..12 (degrees) of one of the thirteen house systems by letter: B, C, D, E, K, "
        "M, O, P, R, T, V, W, X. Above the polar circles Placidus, Koch and Topocentric raise "
        "ValueError, or give the Porphyry cusps with polar='porphyry'.");

    m.def(
        "_house_cusps_ext_array",
        [](const py::object& armc, const py::object& obliquity, const py::object& lat,
           const std::string& system, const std::string& polar) {
            const char code = read_system_code(system);
            const PolarRule rule = read_polar_rule(polar);
            const Array a = read_vector(armc, "armc");
            const Array e = read_vector(obliquity, "obliquity");
            const Array l = read_vector(lat, "lat");
            const auto n = static_cast<std::size_t>(a.shape(0));
            if (static_cast<std::size_t>(e.shape(0)) != n || static_cast<std::size_t>(l.shape(0)) != n) {
                throw std::invalid_argument("armc, obliquity and lat must have the same length");
            }
            Array out({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(12)});
            double* o = out.mutable_data();
            const double* pa = a.data();
            const double* pe = e.data();
            const double* pl = l.data();
            {
                py::gil_scoped_release release;
                for (std::size_t i = 0; i < n; ++i) {
                    HouseCusps c;
                    try {
                        c = extended_house_cusps(pa[i], pe[i], pl[i], code, rule);
                    } catch (const std::domain_error& err) {
                        throw std::domain_error("record " + std::to_string(i) + ": " + err.what());
                    } catch (const std::invalid_argument& err) {
                        throw std::invalid_argument("record " + std::to_string(i) + ": " + err.what());
                    }
                    for (std::size_t k = 0; k < 12; ++k) {
                        o[i * 12 + k] = c[k];
                    }
                }
            }
            return out;
        },
        py::arg("armc"), py::arg("obliquity"), py::arg("lat"), py::arg("system"),
        py::arg("polar") = "raise",
        "_house_cusps_ext_array(armc, obliquity, lat, system, polar='raise') -> ndarray (N, 12)\n\n"
        "_house_cusps_ext over arrays of records.");
}

} // namespace orrim::native::bind
